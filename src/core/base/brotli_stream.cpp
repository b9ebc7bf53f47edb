#include "core/base/brotli_stream.h"

#include <brotli/decode.h>

#include <memory>

namespace noctavo {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string out;
    std::size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    std::uint8_t chunk[16384];
    while (true) {
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is truncated
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace noctavo
