/*
 * Holds one GDI handle per object and manages its lifetime: Attach only fills an empty holder,
 * Detach gives the handle up, and DeleteObject destroys it. The font, bitmap and brush creators
 * all go through Replace, which drops the old handle only once a new one exists, so a failed
 * creation keeps what was held. CPaintDC brackets its own lifetime with BeginPaint and EndPaint.
 */
#include "AfxGdi.h"

#include "AfxApp.h"
#include "AfxWnd.h"

#include <cstring>

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // A held handle is never overwritten here, so it cannot leak.
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::Replace(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach empties the holder before the delete, so it is empty even if ::DeleteObject fails.
    const BOOL deleted = ::DeleteObject(Detach());
    return deleted;
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC *dc)
{
    // A screen DC is borrowed only when no DC is given, and it is released right after its
    // resolution is read.
    HDC screen = dc ? nullptr : GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(dc ? dc->m_hDC : screen, LOGPIXELSY);
    if (screen)
        ReleaseDC(nullptr, screen);
    LOGFONTA font{};
    // pointSize is in tenths of a point: 100 at 96 pixels per inch gives MulDiv(100, 96, 720) =
    // 13, and the negative height asks for a 13-pixel character height.
    font.lfHeight = -MulDiv(pointSize, pixelsPerInch, 720);
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, faceName, LF_FACESIZE);
    return CreateFontIndirect(&font);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA *font)
{
    return Replace(::CreateFontIndirectA(font));
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Replace(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    return Replace(::CreateSolidBrush(color));
}

// Only the handle is kept, so EndPaint in the destructor pairs with this BeginPaint through the
// same window and PAINTSTRUCT.
CPaintDC::CPaintDC(CWnd *window) : window_(window->m_hWnd)
{
    m_hDC = BeginPaint(window_, &m_ps);
}

CPaintDC::~CPaintDC()
{
    EndPaint(window_, &m_ps);
}
