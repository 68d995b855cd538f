#!/usr/bin/env bash
# deps_test.sh DEPS: runs scripts/deps.sh against stand-ins for dpkg-query,
# apt-get, sudo and npm, and checks what it asks of them: without npm on the
# path it installs Debian's nodejs and npm, and then las-js with that npm;
# with an npm of its own the machine keeps it.
set -u
deps=$1
fail=0
check() {  # check WHAT EXPECTED-PATTERN FILE
  if ! grep -qE -- "$2" "$3" 2>/dev/null; then
    echo "FAIL: $1: no line matching '$2' in $(basename "$3"):" >&2
    cat "$3" >&2 2>/dev/null
    fail=1
  fi
}
refute() {
  if grep -qE -- "$2" "$3" 2>/dev/null; then
    echo "FAIL: $1: a line matching '$2' in $(basename "$3")" >&2
    fail=1
  fi
}

run_case() {  # run_case NAME HAS_NPM
  local tmp bin
  tmp=$(mktemp -d)
  bin=$tmp/bin
  mkdir -p "$bin" "$tmp/scripts"
  cp "$deps" "$tmp/scripts/deps.sh"
  for tool in grep id dirname cat; do ln -s "$(command -v $tool)" "$bin/$tool"; done
  # Every listed package counts as installed.
  printf '#!/bin/bash\necho -n "install ok installed"\n' >"$bin/dpkg-query"
  printf '#!/bin/bash\n"$@"\n' >"$bin/sudo"
  cat >"$bin/npm.stand-in" <<NPM
#!/bin/bash
echo "\$*" >>"$tmp/npm.log"
NPM
  # apt-get logs its calls; installing npm puts the stand-in on the path.
  cat >"$bin/apt-get" <<APT
#!/bin/bash
echo "\$*" >>"$tmp/apt.log"
case " \$* " in *" install "*" npm "*) $(command -v cp) "$bin/npm.stand-in" "$bin/npm" ;; esac
APT
  chmod +x "$bin"/*
  [ "$2" = yes ] && cp "$bin/npm.stand-in" "$bin/npm"
  touch "$tmp/apt.log" "$tmp/npm.log"
  PATH=$bin /bin/bash "$tmp/scripts/deps.sh" >"$tmp/out.log" 2>&1 || {
    echo "FAIL: $1: deps.sh failed:" >&2
    cat "$tmp/out.log" >&2
    fail=1
  }
  if [ "$2" = yes ]; then
    refute "$1" "install" "$tmp/apt.log"
  else
    check "$1" "install .*nodejs npm" "$tmp/apt.log"
  fi
  check "$1" "install --prefix $tmp/build-node .*las-js@" "$tmp/npm.log"
  rm -rf "$tmp"
}

run_case "without npm" no
run_case "with an npm of its own" yes
[ $fail = 0 ] && echo "deps.sh: all cases passed"
exit $fail
