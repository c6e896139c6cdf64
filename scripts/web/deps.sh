#!/usr/bin/env bash
# The libraries the web build links, built for WebAssembly from Debian 12's own source packages.
# Installs the missing tools (scripts/web/packages.txt), enables the source archive when no
# deb-src entry exists, fetches each source package (apt checks the files against the signed
# index, dpkg-source against the .dsc checksums; either failing stops the script) and builds it
# once with emcc into build-web/deps/<name>. A stamp per library names the source version and the
# flags, so a second run does nothing.
#   WEB_BUILD_DIR  where build-web is (default: build-web in the checkout)
#   JOBS           parallel compile jobs (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
web=$(mkdir -p "${WEB_BUILD_DIR:-$root/build-web}" && cd "${WEB_BUILD_DIR:-$root/build-web}" && pwd)
deps=$web/deps
src=$deps/src
jobs=${JOBS:-2}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Tools: the same check as scripts/install-deps.sh.
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  updated=1
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's emcc uses its own frozen cache of system libraries; a cache elsewhere fails the build.
unset EM_CACHE
# emcc's JavaScript optimizer needs Debian's acorn, which a Node not from Debian doesn't look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# configure scripts run their test programs under Node, whose fetch can't load a local .wasm.
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"

# Every library, in build order: name, Debian source package, binary package whose installed
# version (the native build's) picks the source version when it is installed.
libs=(
  "zlib zlib zlib1g-dev"
  "freetype freetype libfreetype-dev"
  "sdl2 libsdl2 libsdl2-dev"
  "ogg libogg libogg-dev"
  "vorbis libvorbis libvorbis-dev"
  "flac flac libflac-dev"
  "opus opus libopus-dev"
  "mpg123 mpg123 libmpg123-dev"
  "lame lame libmp3lame-dev"
  "sndfile libsndfile libsndfile1-dev"
)

# The flags every library is built with; part of each stamp.
cflags="-O2"
flags_id="emcc-$(emcc -dumpversion 2>/dev/null) $cflags nothreads"

stamp_ok() { [ -f "$deps/$1/.stamp" ] && [ "$(cat "$deps/$1/.stamp")" = "$2" ]; }

source_enabled() {
  grep -rqsE '^\s*(deb-src\s|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}

enable_sources() {
  source_enabled && return 0
  echo "enabling Debian 12 source packages: /etc/apt/sources.list.d/vemtrax-deb-src.sources"
  $sudo tee /etc/apt/sources.list.d/vemtrax-deb-src.sources >/dev/null <<'EOF'
# Source packages for the web build's libraries (scripts/web/deps.sh).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -qq
  updated=1
}

# The source version: the one the native build uses when its package is installed, otherwise the
# newest one Debian 12 offers.
source_version() {
  local pkg=$1 bin=$2 v
  v=$(dpkg-query -W -f='${Status} ${source:Version}' "$bin" 2>/dev/null |
      sed -n 's/^install ok installed //p')
  if [ -z "$v" ]; then
    v=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1)
  fi
  [ -n "$v" ] || { echo "no Debian source version found for $pkg" >&2; return 1; }
  echo "$v"
}

# Downloads one source package and unpacks it into $src; sets srcdir. apt checks each file's size
# and hashes against the signed source index, dpkg-source every file against the .dsc's
# checksums; a failure of either stops the script. A file missing from one archive may be in
# another (the security updates), so each suite is tried for the same version.
fetch_from() {
  local download=$1 dsc=$2 target
  for target in "${@:3}"; do
    rm -f "$download"/*
    (cd "$download" && apt-get source -qq --download-only "$target" >&2) || continue
    [ -f "$download/$dsc" ] && return 0
  done
  return 1
}
fetch() {
  local pkg=$1 version=$2 upstream download dsc
  upstream=${version#*:}
  upstream=${upstream%-*}
  srcdir=$src/$pkg-$upstream
  if [ -f "$srcdir/.unpacked" ] && [ "$(cat "$srcdir/.unpacked")" = "$version" ]; then
    return 0
  fi
  rm -rf "$srcdir"
  download=$src/download/$pkg
  mkdir -p "$download"
  dsc=${pkg}_${version#*:}.dsc
  local targets=("$pkg=$version" "$pkg/bookworm-security" "$pkg/bookworm-updates" "$pkg/bookworm")
  if ! fetch_from "$download" "$dsc" "${targets[@]}"; then
    [ "$updated" = 1 ] && { echo "cannot fetch the source of $pkg $version" >&2; return 1; }
    $sudo apt-get update -qq
    updated=1
    fetch_from "$download" "$dsc" "${targets[@]}" ||
      { echo "cannot fetch the source of $pkg $version" >&2; return 1; }
  fi
  dpkg-source --require-strong-checksums -x "$download/$dsc" "$srcdir" >&2 ||
    { echo "$pkg $version: the source does not match its .dsc" >&2; rm -rf "$srcdir"; return 1; }
  echo "$version" >"$srcdir/.unpacked"
}

pc_path() {
  local out="" entry name
  for entry in "${libs[@]}"; do
    read -r name _ _ <<<"$entry"
    out+="${out:+:}$deps/$name/lib/pkgconfig"
  done
  echo "$out"
}
prefix_path() {
  local out="" entry name
  for entry in "${libs[@]}"; do
    read -r name _ _ <<<"$entry"
    out+="${out:+;}$deps/$name"
  done
  echo "$out"
}

# emcmake sets PKG_CONFIG_LIBDIR to emscripten's sysroot and PKG_CONFIG_PATH from this.
export EM_PKG_CONFIG_PATH
EM_PKG_CONFIG_PATH=$(pc_path)

# The find modes BOTH: the toolchain file looks for libraries under its sysroot only.
cmake_build() {
  local name=$1 dir=$2
  shift 2
  local build=$deps/build/$name
  rm -rf "$build"
  emcmake cmake -S "$dir" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$deps/$name" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_PREFIX_PATH="$(prefix_path)" \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log"; return 1; }
  cmake --build "$build" -j "$jobs" >>"$deps/build/$name.log" 2>&1 &&
    cmake --install "$build" >>"$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log"; return 1; }
}

# Autotools (and zlib's own configure) in a copy of the source, which they write into.
configure_build() {
  local name=$1 dir=$2
  shift 2
  local build=$deps/build/$name
  rm -rf "$build"
  cp -a "$dir" "$build"
  (
    cd "$build"
    CFLAGS="$cflags" emconfigure ./configure --prefix="$deps/$name" --libdir="$deps/$name/lib" "$@" &&
      emmake make -j "$jobs" ${make_target:-} && emmake make install
  ) >"$deps/build/$name.log" 2>&1 || { tail -n 40 "$deps/build/$name.log"; return 1; }
}

# No --host: the config.sub of older releases knows no emscripten; emconfigure stands in.
autotools="--disable-shared --enable-static"
build_lib() {
  local name=$1 dir=$2
  case $name in
    # zlib's CMake wants the Windows resource file the Debian source leaves out.
    zlib) make_target=libz.a configure_build zlib "$dir" --static ;;
    freetype)
      # Only what the engine's font rasteriser needs: outlines of TrueType, OpenType/CFF and Type 1.
      cmake_build freetype "$dir" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON ;;
    sdl2)
      # The Emscripten back end, WebGL on, no threads.
      cmake_build sdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_OPENGLES=ON -DSDL_OPENGL=OFF ;;
    # The sound libraries through their configure scripts: their CMake type-size checks read
    # the sizes from the test program, which emcc turns into JavaScript.
    ogg) configure_build ogg "$dir" $autotools ;;
    vorbis) configure_build vorbis "$dir" $autotools --disable-docs --disable-examples \
      --disable-oggtest ;;
    # FLAC's Debian patches leave its automake files newer than their output; its CMake build
    # has no type-size checks.
    flac)
      cmake_build flac "$dir" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF \
        -DENABLE_MULTITHREADING=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_AVX=OFF ;;
    opus)
      configure_build opus "$dir" $autotools --disable-doc --disable-extra-programs \
        --disable-stack-protector --disable-intrinsics --disable-rtcd ;;
    mpg123)
      configure_build mpg123 "$dir" $autotools --with-cpu=generic_fpu --disable-modules \
        --with-default-audio=dummy --with-audio=dummy --disable-components \
        --enable-libmpg123 --enable-libout123=no --enable-libsyn123=no --disable-largefile ;;
    lame)
      configure_build lame "$dir" $autotools --disable-frontend --disable-decoder --disable-gtktest \
        --disable-cpml --disable-rpath ;;
    # libsndfile's Debian source has no configure script. Its CMake checks of type sizes and of
    # the float-to-int clipping can't read or run emcc's test programs: the answers for wasm32
    # are given.
    sndfile)
      local sizes=(INT64_T=8 LONG=4 LONG_LONG=8 SSIZE_T=4 WCHAR_T=4 VOIDP=4 OFF_T=8) size known=()
      for size in "${sizes[@]}"; do
        known+=("-DHAVE_SIZEOF_${size%=*}=TRUE" "-DSIZEOF_${size}")
      done
      cmake_build sndfile "$dir" "${known[@]}" -DCPU_CLIPS_POSITIVE=FALSE \
        -DCPU_CLIPS_NEGATIVE=FALSE -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
        -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF \
        -DINSTALL_PKGCONFIG_MODULE=ON -DENABLE_PACKAGE_CONFIG=OFF ;;
  esac
}

mkdir -p "$deps/build" "$src"
enable_sources
for entry in "${libs[@]}"; do
  read -r name pkg bin <<<"$entry"
  version=$(source_version "$pkg" "$bin")
  want="$pkg=$version $flags_id"
  stamp_ok "$name" "$want" && continue
  [ "$name" = sdl2 ] && case $version in 2.26.5*) ;; *)
    echo "SDL2 $version: the web build expects Debian 12's 2.26.5" >&2; exit 1 ;; esac
  echo "web deps: building $name from $pkg $version"
  fetch "$pkg" "$version"
  rm -rf "${deps:?}/$name"
  build_lib "$name" "$srcdir"
  echo "$want" >"$deps/$name/.stamp"
  # Only the installed library is used from here on; its log stays.
  rm -rf "${deps:?}/build/$name"
done
echo "web deps: ready in $deps"
