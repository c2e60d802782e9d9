/*
 * Parses blueprint JSON straight into the record. BlueprintReader walks the document and pulls
 * tokens from a Lexer, whose cursor is the only position in the text. A syntax error makes each
 * method return false up to run(), while wrong types and repeated keys only set flags, which run()
 * weighs once the whole text has been consumed. The record is therefore complete only when the
 * outcome is `read`; under the other outcomes it may be partly filled.
 */
#include "core/blueprint/blueprint_json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/util/json_number_narrowing.h"

namespace nimbrel::detail {

namespace {

// JSON lexing with the same acceptance rules as nlohmann::json::parse: RFC 8259 grammar,
// well-formed UTF-8, no raw control characters in strings, paired surrogate escapes, an
// optional UTF-8 byte-order mark at the start.
class Lexer {
 public:
  // Keeps pointers into `text`, so the bytes must outlive the lexer. The view need not end in a
  // NUL, which is why reads are checked against end_ first.
  explicit Lexer(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") p_ += 3;
  }

  void skipWhitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool consume(char c) {
    skipWhitespace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Gives '\0' at the end of the text. A real NUL byte looks the same to the caller, but no JSON
  // value starts with one, so both end as a syntax error.
  char peek() {
    skipWhitespace();
    return p_ < end_ ? *p_ : '\0';
  }
  bool atEnd() {
    skipWhitespace();
    return p_ == end_;
  }

  // Compares only the word's own bytes. "truex" passes here, and the left-over x then fails where
  // the caller expects a comma or a closing bracket.
  bool literal(std::string_view word) {
    skipWhitespace();
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  // Appends the decoded text to `out`, which may hold a partial string after a failure. Clearing
  // first also lets callers pass a key they have just moved from.
  bool string(std::string& out) {
    out.clear();
    if (!consume('"')) return false;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      // The sequence is checked and copied as a whole, so the loop always resumes on the first
      // byte of a character.
      const std::size_t len = utf8Length(reinterpret_cast<const unsigned char*>(p_));
      if (len == 0) return false;
      out.append(p_, len);
      p_ += len;
    }
    return false;
  }

  // A number token; `integral` when it has neither fraction nor exponent.
  bool number(std::string_view& token, bool& integral) {
    skipWhitespace();
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ >= end_) return false;
    // A leading zero stands alone: "012" gives the token "0", and the remaining "12" fails at the
    // caller as an unexpected character.
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return false;
    }
    integral = true;
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ >= end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ >= end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    token = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  // Skips any value; nesting is bounded by the caller's depth check.
  bool skipValue() {
    // Checks skipped values as strictly as the ones that are kept, so bad syntax under an unknown
    // key still fails the document. It recurses once per nesting level. The shared scratch_ can be
    // overwritten by inner calls because its contents are never read back.
    switch (peek()) {
      case '"':
        return string(scratch_);
      case '{': {
        consume('{');
        if (consume('}')) return true;
        // A comma must be followed by another member: for `{"a":1,}` the loop runs again, string()
        // meets '}' and the read fails.
        do {
          if (!string(scratch_) || !consume(':') || !skipValue()) return false;
        } while (consume(','));
        return consume('}');
      }
      case '[': {
        consume('[');
        if (consume(']')) return true;
        do {
          if (!skipValue()) return false;
        } while (consume(','));
        return consume(']');
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default: {
        std::string_view token;
        bool integral = false;
        return number(token, integral);
      }
    }
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Length of a well-formed UTF-8 sequence at `s` (Unicode Table 3-7), or 0.
  std::size_t utf8Length(const unsigned char* s) const {
    const auto avail = static_cast<std::size_t>(end_ - reinterpret_cast<const char*>(s));
    const unsigned char c = s[0];
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return i < avail && s[i] >= lo && s[i] <= hi;
    };
    // The narrowed ranges for the second byte follow the lead byte. C0 and C1, and E0 or F0 with a
    // low second byte, would be overlong forms; ED followed by A0 or more would encode a
    // surrogate; F4 followed by 90 or more would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  // Builds the value four bits per digit, so "00e9" gives 0xE9. On a bad digit the cursor has
  // already moved, which does no harm because the failure ends the whole read.
  bool hex4(std::uint32_t& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  bool escape(std::string& out) {
    ++p_;  // the backslash
    if (p_ >= end_) return false;
    const char c = *p_++;
    switch (c) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    // A low surrogate is valid only as the second half of a pair, so one that comes first is
    // refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    // Writes the code point as one to four UTF-8 bytes. U+00E9 takes the two-byte form: 0xC0 | 3
    // and 0x80 | 0x29, giving C3 A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
};

// The double a JSON number token stands for, as the general path computes it: integer tokens
// that fit 64 bits convert from the integer, others are rounded from the decimal text. Numbers
// that overflow to infinity give nothing.
std::optional<double> tokenToDouble(std::string_view token, bool integral) {
  const char* first = token.data();
  const char* last = token.data() + token.size();
  if (integral) {
    std::int64_t i = 0;
    if (auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last)
      return static_cast<double>(i);
    // The unsigned attempt covers 2^63 to 2^64 - 1; 9223372036854775808, for instance, overflows
    // the signed one. Longer integers go on to the decimal conversion below.
    std::uint64_t u = 0;
    if (auto r = std::from_chars(first, last, u); r.ec == std::errc() && r.ptr == last)
      return static_cast<double>(u);
  }
  double d = 0.0;
  const auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow rounds towards zero like strtod; overflow is infinite and refused below.
    d = std::strtod(std::string(token).c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != last) {
    return std::nullopt;
  }
  // A token such as 1e999 ends here, since strtod returns infinity for it.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Reads the blueprint, remembering type errors instead of stopping at them, so that only a
// syntax error ends the pass early (the general path rejects those too, whatever follows).
class BlueprintReader {
 public:
  explicit BlueprintReader(std::string_view text) : lex_(text) {}

  BlueprintReadOutcome run(Nimbrel3DBlueprint& out) {
    if (lex_.peek() != '{') return BlueprintReadOutcome::unreadable;
    // Only whitespace may follow the closing brace.
    if (!object(out) || !lex_.atEnd()) return BlueprintReadOutcome::unreadable;
    // Repeats are tested before type errors because a later occurrence may replace a wrongly typed
    // one: with "title":5 and then "title":"a", the general path still accepts the document.
    if (repeated_) return BlueprintReadOutcome::repeatedKeys;
    // The seven top-level keys use the bits 1 to 64, which add up to 127, or 0x7F. A missing key
    // leaves a gap and makes the document unreadable.
    if (typeError_ || seen_ != 0x7F) return BlueprintReadOutcome::unreadable;
    return BlueprintReadOutcome::read;
  }

 private:
  // Marks a top-level key as seen; a second sighting sends the document to the general path.
  void see(unsigned bit) {
    if (seen_ & bit) repeated_ = true;
    seen_ |= bit;
  }

  bool object(Nimbrel3DBlueprint& b) {
    lex_.consume('{');
    // An empty object is valid syntax, but it leaves seen_ at 0, so run() refuses it.
    if (lex_.consume('}')) return true;
    std::string key;
    do {
      if (!lex_.string(key) || !lex_.consume(':')) return false;
      bool ok = true;
      if (key == "schemaVersion") {
        see(1);
        ok = schemaVersion(b.schemaVersion);
      } else if (key == "kind") {
        see(2);
        ok = kind(b.kind);
      } else if (key == "title") {
        see(4);
        ok = text(b.title);
      } else if (key == "presetID") {
        see(8);
        ok = text(b.presetID);
      } else if (key == "parameters") {
        see(16);
        ok = parameters(b.parameters);
      } else if (key == "flags") {
        see(32);
        ok = flags(b.flags);
      } else if (key == "nodes") {
        see(64);
        ok = nodes(b.nodes);
      } else {
        // Unknown keys are not marked, so repeating one does not send the document to the general
        // path.
        ok = lex_.skipValue();
      }
      if (!ok) return false;
    } while (lex_.consume(','));
    return lex_.consume('}');
  }

  // Each field reader returns false only for a syntax error; a wrong type sets typeError_.
  bool mismatch() {
    typeError_ = true;
    // The wrong value is still consumed, which leaves the cursor at the next comma or bracket and
    // lets a syntax error inside the value be found.
    return lex_.skipValue();
  }

  bool schemaVersion(std::int64_t& out) {
    const char c = lex_.peek();
    if (c != '-' && (c < '0' || c > '9')) return mismatch();
    std::string_view token;
    bool integral = false;
    if (!lex_.number(token, integral)) return false;
    // An integer token that fits is taken as it stands; any other number (a fraction, an
    // exponent, or an integer too long for 64 bits) counts when its value is a whole number in
    // range, as the general path reads it.
    if (integral) {
      const char* last = token.data() + token.size();
      // from_chars leaves `out` untouched when the integer does not fit, and control then falls
      // through to the route by way of double. "2.0" takes that route directly because it is not
      // integral.
      const auto r = std::from_chars(token.data(), last, out);
      if (r.ec == std::errc() && r.ptr == last) return true;
    }
    const auto d = tokenToDouble(token, integral);
    const auto whole = d ? wholeNumberFromJsonNumber(*d) : std::nullopt;
    if (whole) {
      out = *whole;
    } else {
      typeError_ = true;
    }
    return true;
  }

  bool text(std::string& out) {
    if (lex_.peek() != '"') return mismatch();
    return lex_.string(out);
  }

  bool kind(BlueprintSceneKind& out) {
    if (lex_.peek() != '"') return mismatch();
    if (!lex_.string(scratch_)) return false;
    // An unknown name is well-formed JSON, so it counts as a type error and reading goes on.
    if (auto k = blueprintSceneKindFromRawValue(scratch_)) {
      out = *k;
    } else {
      typeError_ = true;
    }
    return true;
  }

  // Leaves `out` empty whenever it sets typeError_, both for a value that is not a number and for
  // a number too large for a double. Callers can then store a placeholder, because run() will not
  // return `read`.
  bool numberValue(std::optional<double>& out) {
    const char c = lex_.peek();
    if (c != '-' && (c < '0' || c > '9')) {
      out.reset();
      return mismatch();
    }
    std::string_view token;
    bool integral = false;
    if (!lex_.number(token, integral)) return false;
    out = tokenToDouble(token, integral);
    if (!out) typeError_ = true;
    return true;
  }

  bool parameters(std::map<std::string, double>& out) {
    if (lex_.peek() != '{') return mismatch();
    lex_.consume('{');
    if (lex_.consume('}')) return true;
    std::string key;
    do {
      if (!lex_.string(key) || !lex_.consume(':')) return false;
      std::optional<double> value;
      if (!numberValue(value)) return false;
      if (!out.emplace(std::move(key), value.value_or(0.0)).second) repeated_ = true;
    } while (lex_.consume(','));
    return lex_.consume('}');
  }

  bool flags(std::map<std::string, bool>& out) {
    if (lex_.peek() != '{') return mismatch();
    lex_.consume('{');
    if (lex_.consume('}')) return true;
    std::string key;
    do {
      if (!lex_.string(key) || !lex_.consume(':')) return false;
      bool value = false;
      const char c = lex_.peek();
      if (c == 't') {
        if (!lex_.literal("true")) return false;
        value = true;
      } else if (c == 'f') {
        if (!lex_.literal("false")) return false;
      } else if (!mismatch()) {
        return false;
      }
      if (!out.emplace(std::move(key), value).second) repeated_ = true;
    } while (lex_.consume(','));
    return lex_.consume('}');
  }

  bool floatField(float& out) {
    std::optional<double> d;
    if (!numberValue(d)) return false;
    // The number can fail twice: numberValue may find no usable double, or the narrowing to float
    // may refuse the one it found.
    if (const auto f = d ? floatFromJsonNumber(*d) : std::nullopt) {
      out = *f;
    } else {
      typeError_ = true;
    }
    return true;
  }

  bool node(BlueprintPlacedNode& n) {
    if (lex_.peek() != '{') return mismatch();
    lex_.consume('{');
    // Each node needs its own mask, since seen_ tracks only the top-level keys. Repeats still go
    // into the shared repeated_ flag, so one repeated key in any node sends the whole document to
    // the general path.
    unsigned seen = 0;
    auto mark = [&](unsigned bit) {
      if (seen & bit) repeated_ = true;
      seen |= bit;
    };
    if (!lex_.consume('}')) {
      std::string key;
      do {
        if (!lex_.string(key) || !lex_.consume(':')) return false;
        bool ok = true;
        if (key == "kind") {
          mark(1);
          ok = text(n.kind);
        } else if (key == "x") {
          mark(2);
          ok = floatField(n.x);
        } else if (key == "y") {
          mark(4);
          ok = floatField(n.y);
        } else if (key == "z") {
          mark(8);
          ok = floatField(n.z);
        } else if (key == "yawDeg") {
          mark(16);
          ok = floatField(n.yawDeg);
        } else if (key == "scale") {
          mark(32);
          ok = floatField(n.scale);
        } else {
          ok = lex_.skipValue();
        }
        if (!ok) return false;
      } while (lex_.consume(','));
      if (!lex_.consume('}')) return false;
    }
    // Six required keys with the bits 1 to 32 add up to 63, or 0x3F. An empty node `{}` is valid
    // syntax and is caught here.
    if (seen != 0x3F) typeError_ = true;
    return true;
  }

  bool nodes(std::vector<BlueprintPlacedNode>& out) {
    if (lex_.peek() != '[') return mismatch();
    lex_.consume('[');
    out.clear();
    if (lex_.consume(']')) return true;
    do {
      // The fields are placeholders. A node with missing or mistyped fields is still appended, and
      // typeError_ keeps the record from being returned as read.
      BlueprintPlacedNode n{"", 0, 0, 0, 0, 0};
      if (!node(n)) return false;
      out.push_back(std::move(n));
    } while (lex_.consume(','));
    return lex_.consume(']');
  }

  Lexer lex_;
  std::string scratch_;
  unsigned seen_ = 0;
  bool typeError_ = false;
  bool repeated_ = false;
};

}  // namespace

BlueprintReadOutcome readBlueprintJsonDirect(std::string_view text, Nimbrel3DBlueprint& out) {
  // A new reader for each call starts with clear flags, so nothing carries over between documents.
  return BlueprintReader(text).run(out);
}

}  // namespace nimbrel::detail
