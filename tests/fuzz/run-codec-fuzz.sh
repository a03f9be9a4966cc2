#!/bin/sh
# Builds and runs the codec fuzz target with clang's libFuzzer, ASan and UBSan.
# Usage: tests/fuzz/run-codec-fuzz.sh [seconds]   (from the repository root)
set -e
out=${FUZZ_OUT:-/tmp/codec-fuzz}
mkdir -p "$out/corpus"
src="component/FrameCodec.cpp component/Lzss3.cpp component/Lzw.cpp component/RequestRecord.cpp component/Yield.cpp
     platform/vb/VbError.cpp platform/os/Folders.cpp"
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Icomponent -Icomponent/include -Iplatform \
    $(pkg-config --cflags Qt6Core) tests/fuzz/CodecFuzzDecoders.cpp $src $(pkg-config --libs Qt6Core) \
    -o "$out/codec-fuzz"
"$out/codec-fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
