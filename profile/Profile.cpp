#include "profile/Profile.h"
