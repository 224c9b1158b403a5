#pragma once
// The JSON layer: reads the first value of a text (strict RFC 8259), decodes objects into plain
// records, and writes replies in the one encoding the program uses.
//
// Reading records. A record describes its members with a function `describe` found by ADL:
//
//   struct Run { std::string text; int64_t size = 0; };
//   inline json::Fields describe(Run& r) { return {{"text", r.text}, {"size", r.size}}; }
//
//   Run run;
//   if (!json::decode(body, run)) ...   // the request was unreadable
//
// Members are matched by key exactly first, else without regard to ASCII letter case; unknown
// members are ignored; absent or null members leave the field as it was (callers start from empty
// records); a member of the wrong type fails the whole read. Supported field types: std::string,
// bool, int64_t, double, json::Raw, std::vector<T> and std::optional<std::vector<T>> of any
// supported T (records included), and std::map<std::string, bool>.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace json {

// Deepest nesting of arrays and objects that is read; deeper input is bad input.
inline constexpr int maxDepth = 10000;

// A value kept as its exact bytes. `present` is false when the member was absent; a null member
// gives present with the text "null".
struct Raw {
  bool present = false;
  std::string text;
};

class Reader;

// One member of a record: its key and how to read a value into the field.
struct Field {
  Field() = default;
  template <class T>
  Field(std::string_view key, T& target);

  std::string_view key;
  void* target = nullptr;
  bool (*read)(Reader&, void*) = nullptr;
};

// The members of a record, made afresh for every record read, so kept without a heap allocation
// (and without initialising room that is not used).
class Fields {
 public:
  Fields(std::initializer_list<Field> fields) : size_(fields.size()) {
    if (size_ > inlineCapacity) {
      more_.assign(fields.begin(), fields.end());
    } else {
      std::memcpy(static_cast<void*>(inline_), fields.begin(), size_ * sizeof(Field));
    }
  }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  const Field* begin() const {
    return size_ > inlineCapacity ? more_.data() : reinterpret_cast<const Field*>(inline_);
  }
  const Field* end() const { return begin() + size_; }

 private:
  static constexpr std::size_t inlineCapacity = 16;
  static_assert(std::is_trivially_copyable_v<Field>);
  std::size_t size_;
  alignas(Field) unsigned char inline_[inlineCapacity * sizeof(Field)];
  std::vector<Field> more_;
};

// The exact bytes of the first JSON value of `text` (leading white space skipped), or nothing when
// the text does not begin with a valid value. Whatever follows the value is not looked at.
std::optional<std::string_view> firstValue(std::string_view text);

// True when `text` is exactly one JSON value, white space around it allowed.
bool isValid(std::string_view text);

// firstValue's scan made while a text arrives: `more` goes on over the text so far (the bytes it was
// given before, unchanged, and more after them) as far as those bytes decide, and `end` scans what
// is left of the whole text, giving what firstValue(text) gives. Each byte is scanned once.
class FirstValueScan {
 public:
  void more(std::string_view soFar) { run(soFar, false); }
  std::optional<std::string_view> end(std::string_view text);

 private:
  // What the next byte is scanned as: a value, the first element or key of a container, a key, the
  // colon after it, what follows a value; inside a string, a number or a literal.
  enum class At { value, arrayStart, objectStart, key, colon, after, string, number, literal, done, failed };
  void run(std::string_view text, bool whole);

  At at_ = At::value;
  At afterString_ = At::after;  // where a string leads: a key's to its colon, a value's to what follows
  int numberStep_ = 0;          // the part of a number reached
  std::string_view literal_;    // the literal being matched, and how much of it is
  std::size_t matched_ = 0;
  std::size_t p_ = 0, start_ = std::string_view::npos;
  std::vector<char> open_;      // '[' or '{' for each container entered
};

// Reads the first value of `text` into a record described by `fields`. The value must be an
// object, or null (which leaves the record as it is).
bool decode(std::string_view text, const Fields& fields);

template <class Rec>
bool decode(std::string_view text, Rec& record) {
  return decode(text, describe(record));
}

// Reads the first value of `text` into one field of a supported type.
template <class T>
bool decodeValue(std::string_view text, T& target);

// `raw` without the white space between its tokens, with the reply escapes applied inside strings.
std::string compact(std::string_view raw);

// Builds a reply. Strings escape <, >, & as \u003c, \u003e, \u0026 and U+2028, U+2029 as \u2028,
// \u2029; invalid UTF-8 becomes U+FFFD. Commas are placed automatically.
class Writer {
 public:
  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& boolean(bool value);
  Writer& integer(int64_t value);
  Writer& number(double value);
  Writer& null();
  // A value that is already JSON text: written compacted, with the same escapes.
  Writer& raw(std::string_view json);
  // `text` written as raw() does when it is exactly one valid JSON value, otherwise null.
  Writer& rawOrNull(std::string_view text);
  // A value written as it is by `append`, which adds exactly one valid JSON value to the text (a
  // stored document of many megabytes, read straight into the reply: neither checked nor
  // compacted again), or gives false having added nothing: null then.
  Writer& verbatimFrom(const std::function<bool(std::string&)>& append);
  // A map written with its keys in ascending byte order.
  Writer& boolMap(const std::map<std::string, bool>& map);
  Writer& stringList(const std::vector<std::string>& list);

  // Room for `bytes` more (a reply of a stored document of many megabytes is then written
  // without growing, and its closing line feed fits).
  Writer& reserve(std::size_t bytes) {
    out_.reserve(out_.size() + bytes);
    return *this;
  }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // one entry per open container: nothing written in it yet
  bool afterKey_ = false;
};

// Appends `text` as a JSON string (with the reply escapes) to `out`.
void appendString(std::string& out, std::string_view text);

// ---- implementation details of Field ----

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // Each reads one value at the current position; false on bad input or a value of another type.
  // A null leaves the target as it is and gives true.
  bool readString(std::string& out);
  bool readBool(bool& out);
  bool readInt(int64_t& out);
  bool readDouble(double& out);
  bool readRaw(Raw& out);
  bool readObject(const Fields& fields);
  bool readBoolMap(std::map<std::string, bool>& out);
  // Arrays: `begin` gives false on bad input; `null` is set when the value was null.
  bool beginArray(bool& null);
  // After begin (first true) or an element: is another element there?
  bool nextElement(bool& first, bool& more);
  bool skipValue();
  bool atNull();  // consumes a null when it stands next
  void skipSpace();

 private:
  // Reads an object (or null), calling `onMember` with each key, the reader standing at its value.
  bool readMembers(bool (*onMember)(Reader&, std::string_view key, void* context), void* context);
  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class T>
struct ReadInto;

template <>
struct ReadInto<std::string> {
  static bool read(Reader& r, std::string& t) { return r.readString(t); }
};
template <>
struct ReadInto<bool> {
  static bool read(Reader& r, bool& t) { return r.readBool(t); }
};
template <>
struct ReadInto<int64_t> {
  static bool read(Reader& r, int64_t& t) { return r.readInt(t); }
};
template <>
struct ReadInto<double> {
  static bool read(Reader& r, double& t) { return r.readDouble(t); }
};
template <>
struct ReadInto<Raw> {
  static bool read(Reader& r, Raw& t) { return r.readRaw(t); }
};
template <>
struct ReadInto<std::map<std::string, bool>> {
  static bool read(Reader& r, std::map<std::string, bool>& t) { return r.readBoolMap(t); }
};
template <class T>
struct ReadInto<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& t) {
    bool null = false;
    if (!r.beginArray(null)) return false;
    if (null) return true;
    t.clear();
    bool first = true, more = false;
    if (!r.nextElement(first, more)) return false;
    while (more) {
      t.emplace_back();
      if (!ReadInto<T>::read(r, t.back())) return false;
      if (!r.nextElement(first, more)) return false;
    }
    return true;
  }
};
template <class T>
struct ReadInto<std::optional<std::vector<T>>> {
  static bool read(Reader& r, std::optional<std::vector<T>>& t) {
    if (r.atNull()) return true;
    std::vector<T> list;
    if (!ReadInto<std::vector<T>>::read(r, list)) return false;
    t = std::move(list);
    return true;
  }
};
// Any other type is a record with a `describe` function.
template <class T>
struct ReadInto {
  static bool read(Reader& r, T& t) { return r.readObject(describe(t)); }
};

template <class T>
Field::Field(std::string_view k, T& t)
    : key(k), target(&t), read([](Reader& r, void* p) { return ReadInto<T>::read(r, *static_cast<T*>(p)); }) {}

template <class T>
bool decodeValue(std::string_view text, T& target) {
  Reader r(text);
  r.skipSpace();
  return ReadInto<T>::read(r, target);
}

}  // namespace json
