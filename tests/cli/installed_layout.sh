#!/bin/sh
# `cmake --install` into a fresh prefix gives the layout hosts and users
# expect, and the installed vantrel finds its module in ../lib/lxvst.
# usage: installed_layout.sh BUILD_DIR WORK_DIR
set -eu
build=$1 prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" > "$2/install.log"
status=0
for f in lib/lxvst/vantrel.so lib/lxvst/vantrel-decoder.so bin/vantrel share/man/man1/vantrel.1.gz share/doc/vantrel/vantrel.html \
         share/doc/vantrel/README share/doc/vantrel/copyright share/doc/vantrel/changelog.gz; do
  [ -s "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
module=$("$prefix/bin/vantrel" info | sed -n 's/^module *//p')
[ "$module" = "$prefix/bin/../lib/lxvst/vantrel.so" ] || { echo "installed vantrel loaded '$module'"; status=1; }
grep -q '<h2 id="the-command-line">' "$prefix/share/doc/vantrel/vantrel.html" || { echo "manual has no command-line section"; status=1; }
[ $status = 0 ] && echo "installed layout: ok"
exit $status
