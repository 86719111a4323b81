// CString: 8-bit text in the system code page, with the operations Setup uses.
// Unlike the well-known class it wraps std::string, so it cannot go through a
// printf-style "..." by itself: pass GetString() (or an LPCSTR cast) to Format.
#pragma once

#include "AfxWin32.h"

#include <string>

class CString {
public:
    CString() = default;
    CString(const char *text) : text_(text ? text : "") {}
    CString(const char *text, int length) : text_(text ? text : "", text ? static_cast<size_t>(length) : 0) {}
    CString(char ch, int repeat = 1) : text_(static_cast<size_t>(repeat), ch) {}
    CString(const std::string &text) : text_(text) {}

    operator LPCSTR() const { return text_.c_str(); }
    LPCSTR GetString() const { return text_.c_str(); }
    const std::string &str() const { return text_; }

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    char GetAt(int index) const { return text_.at(static_cast<size_t>(index)); }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch) { text_.at(static_cast<size_t>(index)) = ch; }

    CString &operator=(const char *text);
    CString &operator+=(const CString &other);
    CString &operator+=(const char *text);
    CString &operator+=(char ch);

    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char *format, ...) __attribute__((format(printf, 2, 3)));

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Positions are 0-based; -1 when not found.
    int Find(char ch, int start = 0) const;
    int Find(const char *sub, int start = 0) const;
    int ReverseFind(char ch) const;

    CString &MakeUpper();
    CString &MakeLower();
    CString &Trim();
    // Both return the number of replaced or removed occurrences.
    int Replace(const char *from, const char *to);
    int Remove(char ch);

    int Compare(const char *other) const;
    int CompareNoCase(const char *other) const;

    // Writable buffer of at least minLength characters; ReleaseBuffer(-1)
    // takes the text up to its first zero.
    char *GetBuffer(int minLength = 0);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string text_;
};

CString operator+(const CString &left, const CString &right);
CString operator+(const CString &left, const char *right);
CString operator+(const char *left, const CString &right);
CString operator+(const CString &left, char right);
bool operator==(const CString &left, const CString &right);
bool operator==(const CString &left, const char *right);
bool operator==(const char *left, const CString &right);
bool operator!=(const CString &left, const CString &right);
bool operator!=(const CString &left, const char *right);
bool operator!=(const char *left, const CString &right);
bool operator<(const CString &left, const CString &right);
