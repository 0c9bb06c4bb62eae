// The MSXML identifiers that <msxml2.h> declares but the mingw-w64 import
// libraries do not define, and the MSXML 6 document class, which no mingw
// header declares. Include this instead of <msxml2.h>.
//
// <msxml2.h> turns CLSID_DOMDocument into CLSID_DOMDocument2, the
// version-independent "Msxml2.DOMDocument" class; libuuid only has the
// older "Microsoft.XMLDOM" one of <msxml.h> under that name.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

extern "C" {
// MSXML 6.0 DOM document ("Msxml2.DOMDocument.6.0").
extern const CLSID CLSID_DOMDocument60;
}
