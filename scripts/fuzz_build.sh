# Sourced by scripts/fuzz-*.sh: fuzz_configure ROOT FUZZ_BUILD configures the
# clang build folder of the libFuzzer targets once (sanitizers on, no tests).
fuzz_configure() {
    local root=$1 fuzz_build=$2
    if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DDLN_BUILD_FUZZERS=ON -DDLN_BUILD_TESTS=OFF -DDLN_BUILD_BENCH=OFF \
            -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
            -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    fi
}
