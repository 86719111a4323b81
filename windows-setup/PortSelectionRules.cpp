/*
 * Formats the port list's entry texts and reads them back: an entry is "<name> (<description>)",
 * and the install and configure checks work on its "COM" prefix or on the text before the bracket.
 * Every function is stateless.
 */
#include "PortSelectionRules.h"

#include <algorithm>
#include <cstring>

CString portEntryText(const char *name, const char *description)
{
    // A null name or description becomes empty text: ("LPT1:", null) gives "LPT1: ()".
    CString text(name ? name : "");
    text += " (";
    text += description ? description : "";
    text += ")";
    return text;
}

bool isPreselectedPort(const char *name)
{
    return name && std::strcmp(name, "LPT1:") == 0;
}

namespace {

bool beginsWithCom(const CString &text)
{
    // Case-sensitive: "com1 (...)" does not count.
    return text.Left(3) == "COM";
}

} // namespace

bool installSupported(const CString &entryText, const CString &portType)
{
    return beginsWithCom(entryText) || portType == "TCPIP" || portType == "LPT" || portType == "UTP";
}

CString portToConfigure(const CString &entryText, const CString &portName, const CString &portType)
{
    if (portType == "COM")
        return beginsWithCom(entryText) ? portName : CString();

    CString name = entryText;
    const int bracket = entryText.Find('(');
    if (bracket >= 0)
        name = entryText.Left(bracket > 0 && entryText[bracket - 1] == ' ' ? bracket - 1 : bracket);
    const std::string plain(name.GetString());
    if (std::count(plain.begin(), plain.end(), '.') != 3)
        return CString();
    return name;
}
