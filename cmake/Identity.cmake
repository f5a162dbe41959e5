# Who makes Quindova, where it lives and under which license: every package, resource and
# installer takes these from here, so a real home page or maintainer is set in this one
# place. The home page, the maintainer's address and the software centre's name (the home
# page's domain reversed) are placeholders until real ones exist.
set(QUINDOVA_PUBLISHER "Dorvenk software")
set(QUINDOVA_HOME_PAGE "https://quindova.example")
set(QUINDOVA_MAINTAINER "Quindova maintainers <maintainers@quindova.example>"
    CACHE STRING "The package's maintainer: name and e-mail address")
set(QUINDOVA_APP_ID example.quindova.Quindova)
# SPDX name of the license in LICENSE (Debian's copyright file calls it Expat).
set(QUINDOVA_LICENSE MIT)
set(QUINDOVA_COPYRIGHT "Copyright (c) 2026 Dorvenk software and the Quindova maintainers")
