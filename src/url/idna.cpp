#include "url/idna.h"

#include <climits>
#include <cstdint>
#include <memory>

#include <unicode/uidna.h>

#include "url/code_points.h"

namespace corvan::url {
namespace {

// CheckHyphens and VerifyDnsLength are false: ICU reports these anyway, so they
// are masked out of its error bits.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// CheckBidi and CheckJoiners true, UseSTD3ASCIIRules false, nontransitional.
constexpr std::uint32_t kOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                   UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

bool is_forbidden_domain_code_point(unsigned char c) {
  switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
    case '%': case 0x7F:
      return true;
    default:
      return is_c0_control(c);
  }
}

// Unicode ToASCII with the parameters of #concept-domain-to-ascii (beStrict false).
// ICU's Punycode encoder refuses labels of more than 1000 code points; such a
// domain fails here, as it does in browsers built on ICU.
std::optional<std::string> unicode_to_ascii(const std::string& utf8) {
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, IdnaCloser> idna(uidna_openUTS46(kOptions, &status));
  if (U_FAILURE(status) || !idna) return std::nullopt;

  const auto length = static_cast<int32_t>(utf8.size());
  std::string output(utf8.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    const int32_t written =
        uidna_nameToASCII_UTF8(idna.get(), utf8.data(), length, output.data(),
                               static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && written > 0) {
      output.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    if (U_FAILURE(status) || written < 0) return std::nullopt;
    if ((info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(written));
    return output;
  }
  return std::nullopt;
}

// True when ToASCII would only lower-case the domain: all ASCII, and no label that
// starts with "xn--" (case-insensitively) for it to decode and check.
bool is_plain_ascii_domain(std::u32string_view domain) {
  std::size_t label_start = 0;
  for (std::size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && !is_ascii(domain[i])) return false;
    if (i == domain.size() || domain[i] == '.') {
      const std::u32string_view label = domain.substr(label_start, i - label_start);
      if (label.size() >= 4 && ascii_lowercase(label[0]) == 'x' &&
          ascii_lowercase(label[1]) == 'n' && label[2] == '-' && label[3] == '-') {
        return false;
      }
      label_start = i + 1;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> parse_domain(std::u32string_view domain) {
  // #concept-domain-to-ascii with beStrict false. The strict run would only record
  // a validation error, which this parser does not report, so it is skipped.
  //
  // The current edition of the standard lower-cases every ASCII domain without
  // ToASCII. The web-platform-tests URL data that this parser is held to follows
  // the edition before it, where ToASCII also checks ASCII "xn--" labels (so
  // "http://a.b.c.xn--pokxncvks" and "https://xn--/" fail); that is done here.
  // ASCII domains without such a label only need lower-casing either way.
  std::string result;
  if (is_plain_ascii_domain(domain)) {
    result.reserve(domain.size());
    for (const char32_t c : domain) result.push_back(static_cast<char>(ascii_lowercase(c)));
  } else {
    std::optional<std::string> converted = unicode_to_ascii(encode_utf8(domain));
    if (!converted) return std::nullopt;
    result = std::move(*converted);
  }
  // #concept-domain-to-ascii 7
  if (result.empty()) return std::nullopt;
  // #concept-domain-to-ascii 8 (and a domain is ASCII by definition)
  for (const char c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_ascii(byte) || is_forbidden_domain_code_point(byte)) return std::nullopt;
  }
  return result;
}

}  // namespace corvan::url
