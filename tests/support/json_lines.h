// The JSON-lines files of the tests (the corpus in tests/data/corpus): a small
// JSON reader and a walk over the lines of a file.
#pragma once

#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace qm {

// A JSON value, as read.
struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  std::string text;  // String: the value; Number: as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;

  // The destructor is defined after the class: clang 14 with libstdc++ 12
  // cannot instantiate it for the pairs while Json is incomplete.
  Json() = default;
  Json(const Json&) = default;
  Json(Json&&) = default;
  Json& operator=(const Json&) = default;
  Json& operator=(Json&&) = default;
  ~Json();

  const Json* get(std::string_view key) const {
    for (const auto& f : fields)
      if (f.first == key) return &f.second;
    return nullptr;
  }
  std::string str() const {
    switch (kind) {
      case Null: return "null";
      case Bool: return b ? "true" : "false";
      case Number: return text;
      case String: return "\"" + text + "\"";
      case Array: {
        std::string s = "[";
        for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i].str();
        return s + "]";
      }
      case Object: {
        std::string s = "{";
        for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? ", " : "") + fields[i].first + ": " + fields[i].second.str();
        return s + "}";
      }
    }
    return "?";
  }
};

inline Json::~Json() = default;

// Reads one JSON text, nested at most 64 deep.
class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}
  bool read(Json& out) { return value(out, 0) && (ws(), i_ == s_.size()); }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool lit(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  bool hex4(unsigned& v) {
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return false;
    }
    return true;
  }
  bool string(std::string& out) {
    if (!lit("\"")) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && lit("\\u")) {
            unsigned lo;
            if (!hex4(lo)) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          { qm::String u; append_utf8(u, cp); out += u; }
          break;
        }
        default: out += e;
      }
    }
    return lit("\"");
  }
  bool value(Json& out, int depth) {
    if (depth > 64) return false;
    ws();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      out.kind = Json::Object;
      ++i_;
      ws();
      if (lit("}")) return true;
      for (;;) {
        ws();
        std::pair<std::string, Json> f;
        if (!string(f.first)) return false;
        ws();
        if (!lit(":") || !value(f.second, depth + 1)) return false;
        out.fields.push_back(std::move(f));
        ws();
        if (lit("}")) return true;
        if (!lit(",")) return false;
      }
    }
    if (c == '[') {
      out.kind = Json::Array;
      ++i_;
      ws();
      if (lit("]")) return true;
      for (;;) {
        Json v;
        if (!value(v, depth + 1)) return false;
        out.items.push_back(std::move(v));
        ws();
        if (lit("]")) return true;
        if (!lit(",")) return false;
      }
    }
    if (c == '"') {
      out.kind = Json::String;
      return string(out.text);
    }
    if (lit("null")) return true;
    if (lit("true") || lit("false")) {
      out.kind = Json::Bool;
      out.b = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return true;
    }
    out.kind = Json::Number;
    std::size_t b = i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '.' ||
                              s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+'))
      ++i_;
    out.text = std::string(s_.substr(b, i_ - b));
    return i_ > b;
  }
};

// Calls `each(number, row)` for every line of a JSON-lines file that is not
// empty, numbered from 1, with `row` null when the line is not one JSON
// value. False when the file cannot be opened.
template <class F>
bool for_each_json_line(const std::string& path, F&& each) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    Json row;
    each(number, JsonReader(line).read(row) ? &row : nullptr);
  }
  return true;
}

}  // namespace qm
