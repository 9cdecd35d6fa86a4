// Percent decoding of URL components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumard::unicode {

// Decodes every "%XX" escape. None when a "%" is not followed by two hex
// digits or when the decoded bytes are not valid UTF-8 (a URL component that
// decodes to garbage is not used).
std::optional<std::string> removePercentEncoding(std::string_view text);

}  // namespace lumard::unicode
