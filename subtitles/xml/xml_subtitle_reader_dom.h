// The XML reader's use of the MSXML DOM: COM on the reader's thread, a DOM
// document that cannot be made to fetch anything, loading from bytes, and
// the node helpers of the tree walk.
#pragma once

#include "platform/msxml_guids.h"

#include <wrl/client.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl {

using Microsoft::WRL::ComPtr;

// COM for the lifetime of the object on the creating thread. The readers
// run on threads the system starts without COM (file watchers, host
// threads): an uninitialised thread is initialised for the call and
// uninitialised again; a thread already initialised (S_FALSE, which also
// needs the balancing call) or initialised for the other apartment kind
// (RPC_E_CHANGED_MODE, COM already usable) works as it is.
class CComThreadScope {
public:
    CComThreadScope();
    ~CComThreadScope();
    CComThreadScope(const CComThreadScope&) = delete;
    CComThreadScope& operator=(const CComThreadScope&) = delete;

    // False when COM could not be had on this thread.
    bool IsUsable() const { return m_usable; }

private:
    bool m_balance = false;
    bool m_usable = false;
};

// A new DOM document (MSXML 6.0, else 3.0, else the version-independent
// class) set for synchronous loading, no validation, no external
// resolution, kept white space, DTDs prohibited where the class supports
// the property, and the element depth capped where it supports that.
// Returns the failure of the first class when none can be created, or the
// failure of a setting that matters (asynchronous loading, validation,
// external resolution).
HRESULT CreateXmlDomDocument(ComPtr<IXMLDOMDocument2>& document);

// Blanks the document type declaration of a whole XML file in place
// (with spaces, so offsets stay), internal subset included: the file's
// entities are never declared, so none is expanded or fetched, and a
// parser that prohibits DTDs still reads the file. The file may be UTF-8,
// a single-byte code page or UTF-16 of either byte order (with or without
// byte-order mark); only the prolog is looked at. A declaration that does
// not end is left alone (the parse then fails).
void BlankDocumentTypeDeclaration(std::string& bytes);

// Rewrites, in place and with the same length, the version of a whole XML
// file's declaration as "1.0" when it is longer than any real version (the
// encodings as above). Such a file is otherwise passed on as it is.
void ShortenXmlDeclarationVersion(std::string& bytes);

// Loads bytes into document (as a byte array: no path or URL is involved).
// True when the parse succeeded.
bool LoadXmlDomBytes(IXMLDOMDocument2* document, const std::string& bytes);

// The node's name lower-cased ("#text" for text nodes).
std::wstring GetXmlNodeName(IXMLDOMNode* node);
DOMNodeType GetXmlNodeType(IXMLDOMNode* node);

// Every attribute of node as (lower-cased name, value) pairs; attributes
// whose value is not text are left out.
using XmlAttributeList = std::vector<std::pair<std::wstring, std::wstring>>;
XmlAttributeList ReadXmlAttributes(IXMLDOMNode* node);
// The value of the first attribute of the list whose name is name (lower
// case), or empty.
std::wstring FindXmlAttribute(const XmlAttributeList& attributes, std::wstring_view name);
// The value of node's attribute name (lower case; the node's names are
// compared lower-cased), or empty.
std::wstring GetXmlAttribute(IXMLDOMNode* node, std::wstring_view name);

// The decoded content of a text or CDATA node ("&amp;" is '&', no CDATA
// markup) with CR removed, LF turned into a blank and every run of blanks
// made one.
std::wstring NormalizeXmlText(IXMLDOMNode* node);

// The children of a node in order: for (ComPtr<IXMLDOMNode> c = FirstChild(n); c; c = NextSibling(c.Get())).
ComPtr<IXMLDOMNode> FirstXmlChild(IXMLDOMNode* node);
ComPtr<IXMLDOMNode> NextXmlSibling(IXMLDOMNode* node);

// The text of an element: its text and CDATA children normalised and
// joined (used for the metadata elements).
std::wstring GetXmlElementText(IXMLDOMNode* node);

} // namespace sl
