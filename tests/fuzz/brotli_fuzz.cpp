// The brotli reader of the embedded page. Any bytes: the text, or none. A stream the
// reader accepts is exactly one complete stream: cut short by a byte, or followed by
// one, it is refused. And any text, compressed, reads back as itself, including texts
// longer than the reader's output chunk.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <memory>

#include "core/base/brotli_stream.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

constexpr std::size_t kOutputLimit = std::size_t{1} << 22;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// True when the bytes decompress to at most kOutputLimit bytes (or fail before): a few
// bytes can describe gigabytes, which would only measure the machine's memory.
bool small_enough(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    std::size_t available_in = bytes.size();
    const std::uint8_t* next_in = bytes.data();
    std::size_t total = 0;
    for (;;) {
        std::size_t available_out = 0;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, &total);
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return true;
        std::size_t size = 0;
        BrotliDecoderTakeOutput(decoder.get(), &size);
        if (total > kOutputLimit) return false;
    }
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> text, int quality) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(), text.data(), &size,
                               out.data())) {
        broken("any text can be compressed");
    }
    out.resize(size);
    return out;
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::span<const std::uint8_t> bytes(data, size);

    if (small_enough(bytes)) {
        const std::optional<std::string> text = brotli_decompress(bytes);
        if (text) {
            require(!size || !brotli_decompress(bytes.first(size - 1)), "a stream cut short is refused");
            std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
            longer.push_back(0);
            require(!brotli_decompress(longer), "bytes after the stream are refused");
        }
    }

    // The input as a text: compressed, it reads back as itself; repeated, it crosses the
    // reader's 16 KiB chunks.
    std::vector<std::uint8_t> text(bytes.begin(), bytes.end());
    if (!text.empty() && text.size() < 4096) {
        while (text.size() < 40'000) text.insert(text.end(), bytes.begin(), bytes.end());
    }
    const std::optional<std::string> back = brotli_decompress(compress(text, size % 2 ? 1 : 5));
    require(back.has_value() && back->size() == text.size() &&
                std::equal(back->begin(), back->end(), reinterpret_cast<const char*>(text.data())),
            "a compressed text reads back as itself");
    return 0;
}
