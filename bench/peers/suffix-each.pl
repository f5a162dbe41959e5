#!/usr/bin/perl
# Peer for the suffix job, fed by find -print0 | xargs -0: gives each named file "_x" before
# its extension.
use strict;
use warnings;

for my $path (@ARGV) {
    my $new = $path;
    next unless $new =~ s{^(.*/[^/]+)\.([^./]+)$}{${1}_x.$2};
    rename $path, $new or warn "rename $path: $!\n";
}
