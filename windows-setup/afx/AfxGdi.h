// GDI objects that delete what they hold, and device contexts. Creating or
// loading into an object that already holds a handle replaces it: the old
// one is deleted once the new one exists (on failure the old one stays).
#pragma once

#include "AfxWin32.h"

class CWnd;

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject &) = delete;
    CGdiObject &operator=(const CGdiObject &) = delete;

    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    // Deletes the held object, if any; the wrapper is then empty.
    BOOL DeleteObject();

protected:
    // Holds `object` in place of the current one; FALSE (nothing changed)
    // when `object` is null.
    BOOL Replace(HGDIOBJ object);
};

class CFont : public CGdiObject {
public:
    // pointSize in tenths of a point, for the screen (dc == nullptr) or `dc`.
    BOOL CreatePointFont(int pointSize, LPCSTR faceName, class CDC *dc = nullptr);
    BOOL CreateFontIndirect(const LOGFONTA *font);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
public:
    // A bitmap resource of the program.
    BOOL LoadBitmap(UINT id);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

// Wraps a device context it does not own.
class CDC {
public:
    explicit CDC(HDC dc = nullptr) : m_hDC(dc) {}
    virtual ~CDC() = default;
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    HDC m_hDC;

    HDC GetSafeHdc() const { return m_hDC; }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
};

// BeginPaint/EndPaint for a WM_PAINT handler.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

private:
    HWND window_;
};
