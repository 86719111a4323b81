/*
 * Implements CString over the std::string text_. A null char pointer counts as an empty string
 * throughout. Negative indexes clamp to 0 and oversized ones to the length, so Left, Mid, Right
 * and Find never go past the text. GetBuffer and ReleaseBuffer let C APIs write into the storage
 * directly: GetBuffer grows it, the caller writes a NUL-terminated text, and ReleaseBuffer trims
 * the string to what was written. The free operators work on str() copies, or go through Compare
 * where a null pointer can appear.
 */
#include "AfxString.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Two passes: vsnprintf on a copy measures the text, and a second call writes into a buffer one
// char larger for the terminator. The copy is needed because a va_list cannot be read twice.
// Example: "%d-%s" with 42 and "ab" measures 5, fills a 6-char buffer and returns "42-ab". A
// length of 0, or a negative one on an encoding error, gives an empty string.
std::string formatted(const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

size_t clampedIndex(int index, size_t size)
{
    // Examples with size 10: index -3 gives 0, 4 gives 4, 15 gives 10.
    return index < 0 ? 0 : std::min(static_cast<size_t>(index), size);
}

} // namespace

CString &CString::operator=(const char *text)
{
    text_ = text ? text : "";
    return *this;
}

CString &CString::operator+=(const CString &other)
{
    text_ += other.text_;
    return *this;
}

CString &CString::operator+=(const char *text)
{
    if (text)
        text_ += text;
    return *this;
}

CString &CString::operator+=(char ch)
{
    text_ += ch;
    return *this;
}

void CString::Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    text_ = formatted(format, args);
    va_end(args);
}

void CString::AppendFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    text_ += formatted(format, args);
    va_end(args);
}

CString CString::Left(int count) const
{
    return text_.substr(0, clampedIndex(count, text_.size()));
}

CString CString::Right(int count) const
{
    // Clamping n keeps size - n from wrapping, so Right(99) on "abc" returns "abc".
    const size_t n = clampedIndex(count, text_.size());
    return text_.substr(text_.size() - n);
}

CString CString::Mid(int first) const
{
    return text_.substr(clampedIndex(first, text_.size()));
}

CString CString::Mid(int first, int count) const
{
    // count is clamped only to the whole length; substr stops at the end, so Mid(2, 10) on "abcd"
    // gives "cd".
    return text_.substr(clampedIndex(first, text_.size()), clampedIndex(count, text_.size()));
}

int CString::Find(char ch, int start) const
{
    const size_t at = text_.find(ch, clampedIndex(start, text_.size()));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char *sub, int start) const
{
    // A null sub searches for "", which matches at the clamped start position.
    const size_t at = text_.find(sub ? sub : "", clampedIndex(start, text_.size()));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const
{
    const size_t at = text_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString &CString::MakeUpper()
{
    // The unsigned char cast is needed because toupper and tolower are undefined for negative char
    // values.
    for (char &ch : text_)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return *this;
}

CString &CString::MakeLower()
{
    for (char &ch : text_)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return *this;
}

CString &CString::Trim()
{
    const auto blank = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    // Trailing blanks go first, then the leading ones in a single erase; "  ab \n" becomes "ab".
    while (!text_.empty() && blank(text_.back()))
        text_.pop_back();
    size_t first = 0;
    while (first < text_.size() && blank(text_[first]))
        ++first;
    text_.erase(0, first);
    return *this;
}

int CString::Replace(const char *from, const char *to)
{
    const std::string needle = from ? from : "";
    const std::string replacement = to ? to : "";
    if (needle.empty())
        return 0;
    int count = 0;
    // The search resumes after the inserted text, so a replacement that contains the needle is not
    // matched again. Replace("a", "aa") on "aa" gives "aaaa" and returns 2.
    for (size_t at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at)) {
        text_.replace(at, needle.size(), replacement);
        at += replacement.size();
        ++count;
    }
    return count;
}

int CString::Remove(char ch)
{
    const size_t before = text_.size();
    text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
    return static_cast<int>(before - text_.size());
}

int CString::Compare(const char *other) const
{
    return std::strcmp(text_.c_str(), other ? other : "");
}

int CString::CompareNoCase(const char *other) const
{
    // lstrcmpiA compares without regard to case, using the Windows locale rules.
    return lstrcmpiA(text_.c_str(), other ? other : "");
}

char *CString::GetBuffer(int minLength)
{
    // The buffer only grows, and new chars are NUL. The pointer stays valid until the string next
    // changes.
    if (minLength > GetLength())
        text_.resize(static_cast<size_t>(minLength));
    return text_.data();
}

void CString::ReleaseBuffer(int newLength)
{
    // The default negative length keeps the text up to the first NUL the caller wrote; with an
    // 11-char buffer holding "hello", the length becomes 5.
    if (newLength < 0)
        text_.resize(std::strlen(text_.c_str()));
    else
        text_.resize(static_cast<size_t>(newLength));
}

CString operator+(const CString &left, const CString &right)
{
    return left.str() + right.str();
}

CString operator+(const CString &left, const char *right)
{
    return left.str() + (right ? right : "");
}

CString operator+(const char *left, const CString &right)
{
    return (left ? left : "") + right.str();
}

CString operator+(const CString &left, char right)
{
    return left.str() + right;
}

bool operator==(const CString &left, const CString &right)
{
    return left.str() == right.str();
}

bool operator==(const CString &left, const char *right)
{
    // Goes through Compare, so a null right side equals an empty CString.
    return left.Compare(right) == 0;
}

bool operator==(const char *left, const CString &right)
{
    return right.Compare(left) == 0;
}

bool operator!=(const CString &left, const CString &right)
{
    return !(left == right);
}

bool operator!=(const CString &left, const char *right)
{
    return !(left == right);
}

bool operator!=(const char *left, const CString &right)
{
    return !(left == right);
}

bool operator<(const CString &left, const CString &right)
{
    return left.str() < right.str();
}
