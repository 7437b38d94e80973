// Placeholder until the decoder lands: plain bytes only.
#include "platform/keydecoder.h"

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(options) {}
void KeyDecoder::Feed(std::string_view bytes, std::vector<key::Code>& out) {
  for (char c : bytes) out.push_back(static_cast<key::Code>(static_cast<unsigned char>(c)));
}
void KeyDecoder::Timeout(std::vector<key::Code>&) {}
bool KeyDecoder::Pending() const { return !pending_.empty(); }
