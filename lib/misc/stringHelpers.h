#pragma once
// Small text helpers used throughout the program.
//
//   std::map<std::string, T, LessNoCase> byName;     // keys without regard to case
//   if (compareNoCase(a, b) == 0) ...
//   trimWhitespace(s);  auto t = trimmedCopy(s);
//   LOG << "Password: " << maskSecret(password);      // never log a secret
//   os << exception;                                  // writes e.what() only
//
// Bytes are classified and case-converted as unsigned values, so UTF-8 bytes
// (0x80..0xFF) are never white space and are never changed by case folding.
// In case-insensitive ordering, bytes 0x80..0xFF sort below 0x00..0x7F (they
// are compared as signed 8-bit values after folding).
#include <cstddef>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Writes e.what() and nothing else.
std::ostream& operator<<(std::ostream& os, const std::exception& e);

// --- white space (what isspace accepts; never bytes 0x80..0xFF)
bool isWhitespaceByte(char c);
const char* skipWhitespace(const char* text);
// In place: returns a pointer to the first non-blank byte and writes a NUL
// after the last one; an empty or all-blank text gives an empty text.
char* trimWhitespace(char* text);
// In place; an empty or all-blank string is left unchanged.
void trimWhitespace(std::string& text);
std::string trimmedCopy(const std::string& text);

// --- case-insensitive comparison
char toUpperByte(char c);
char toLowerByte(char c);
std::string toUpperCopy(std::string_view text);
std::string toLowerCopy(std::string_view text);
int compareCharNoCase(char a, char b);                      // -1, 0, 1
int compareNoCase(std::string_view a, std::string_view b);  // -1, 0, 1
bool lessCharNoCase(char a, char b);
bool lessNoCase(std::string_view a, std::string_view b);
// Comparator for maps and sets whose keys compare without regard to case;
// they are searched with views as well, without a copy of the key.
struct LessNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return lessNoCase(a, b); }
};
// Whole-text comparison without regard to case; 0 when equal (UTF-8 texts:
// ASCII letters fold, other bytes compare as they are).
int mbsCompareNoCase(const std::string& a, const char* b);
int mbsCompareNoCase(const char* a, const std::string& b);
// The same over at most the first n bytes; a prefix test.
int mbsCompareNoCaseN(const std::string& a, const char* b, std::size_t n);

// --- dumps for the debug log
// Printable bytes as they are, others as "<%02x>".
void printableDump(std::ostream& os, const unsigned char* data, std::size_t size);
void printableDump(std::ostream& os, const char* text);
// 16 bytes a row: offset, hex bytes ("..") for out of range, "| ", characters.
// relative: offsets from 0 and no header line; else addresses and a header.
void hexDump(std::ostream& os, const void* data, std::size_t size, bool relative, const std::string& prefix);
// The text cut into lines of `width` bytes (width >= 1), each after prefix;
// ruler adds two column-ruler lines first.
void columnDump(std::ostream& os, const std::vector<char>& text, unsigned width, const std::string& prefix, bool ruler);
void writeBlanks(std::ostream& os, int n);

// --- secrets: what a log line or dump shows in place of a password or an
// Authorization header value
constexpr const char* kSecretMask = "********";
// kSecretMask for a non-empty secret, "" for an empty one.
std::string maskSecret(std::string_view secret);
// The text with the value of every "Authorization:" and
// "Proxy-Authorization:" header line replaced by kSecretMask.
std::string maskAuthorizationHeaders(std::string_view headers);
// The text with the password of every URL in it ("scheme://user:password@host")
// replaced by kSecretMask; everything else unchanged.
std::string maskUrlPasswords(std::string_view text);

// --- random numbers (rand(), seeded elsewhere or not at all)
int randomInRange(int lo, int hi);  // lo <= hi
bool randomCoin();
bool randomChance(int percent);
void fillRandom(unsigned char* buffer, std::size_t n, int lo, int hi);
float randomInRange(float lo, float hi, bool inclusive);
double randomInRange(double lo, double hi, bool inclusive);
