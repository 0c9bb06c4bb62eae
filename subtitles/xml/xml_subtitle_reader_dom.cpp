/*
 * Turns the stored bytes of an XML file into an MSXML document and reads names, attributes and
 * text out of its nodes. Before parsing, the version and document type steps edit the buffer in
 * place through CXmlUnits, which hides the unit width and byte order, so its length never changes.
 * Creating the document needs COM on the thread, which CComThreadScope provides and which must
 * outlast every interface pointer. LoadXmlDomBytes then parses the edited bytes. The node helpers
 * accept null and turn a failed DOM call into an empty result, so callers cannot tell a failure
 * from something absent.
 */
#include "subtitles/xml/xml_subtitle_reader_dom.h"

#include "platform/wide_string.h"
#include "subtitles/xml/xml_subtitle_reader_document.h"

#include <oleauto.h>

#include <cstring>

namespace sl {

namespace {

// Owns a BSTR handed out by a DOM call.
class CBstr {
public:
    CBstr() = default;
    // The allocation can fail and leave null, which is why the property setters test Get() before
    // use.
    explicit CBstr(const wchar_t* text) : m_value(SysAllocString(text)) {}
    ~CBstr() { SysFreeString(m_value); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    // For out parameters: the callee overwrites the pointer without freeing it, so a string held
    // from an earlier call has to be released first.
    BSTR* Receive()
    {
        SysFreeString(m_value);
        m_value = nullptr;
        return &m_value;
    }
    BSTR Get() const { return m_value; }
    // Takes the stored length instead of searching for a terminator, so embedded null characters
    // survive; a null BSTR counts as an empty string.
    std::wstring ToString() const { return m_value ? std::wstring(m_value, SysStringLen(m_value)) : std::wstring(); }

private:
    BSTR m_value = nullptr;
};

// Owns whatever a DOM call puts into the VARIANT. It has to be initialised before the destructor
// may clear it, and Get() does not clear, so use a fresh object for each call.
class CVariant {
public:
    CVariant() { VariantInit(&m_value); }
    ~CVariant() { VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    VARIANT* Get() { return &m_value; }
    const VARIANT& Value() const { return m_value; }

private:
    VARIANT m_value;
};

HRESULT SetBoolProperty(IXMLDOMDocument2* document, const wchar_t* name, bool value)
{
    CBstr property(name);
    if (!property.Get())
        return E_OUTOFMEMORY;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool cannot simply be assigned. The VARIANT owns nothing
    // and needs no clearing.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return document->setProperty(property.Get(), v);
}

HRESULT SetIntProperty(IXMLDOMDocument2* document, const wchar_t* name, int32_t value)
{
    CBstr property(name);
    if (!property.Get())
        return E_OUTOFMEMORY;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return document->setProperty(property.Get(), v);
}

HRESULT ApplySafeSettings(IXMLDOMDocument2* document)
{
    // With async off, load returns only when parsing has finished. This setting and the next two
    // are mandatory: if one fails, CreateXmlDomDocument drops the object and tries the next class.
    HRESULT hr = document->put_async(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = document->put_validateOnParse(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = document->put_resolveExternals(VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    // Blank runs between inline elements are text ("<b>a</b> <i>b</i>").
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    // Not every class knows these two; the blanked declaration and the
    // settings above already keep entities and DTDs out.
    SetBoolProperty(document, L"ProhibitDTD", true);
    // kMaxXmlDepth counts levels below the top element, and the top element is a level itself,
    // hence one more: 257.
    SetIntProperty(document, L"MaxElementDepth", kMaxXmlDepth + 1);
    return S_OK;
}

// The code units of a whole XML file, in its own width and byte order.
class CXmlUnits {
public:
    // A byte-order mark decides first; without one, a zero byte beside the opening '<' reveals
    // two-byte units, so 3C 00 means little-endian. Anything else is read byte by byte. The object
    // keeps a reference and a fixed count, so the string must outlive it and keep its size.
    explicit CXmlUnits(std::string& bytes) : m_bytes(bytes)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        const size_t n = bytes.size();
        if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            m_width = 2;
            m_offset = 2;
        } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
            m_width = 2;
            m_offset = 2;
            m_bigEndian = true;
        } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            m_offset = 3;
        } else if (n >= 2 && b[0] == '<' && b[1] == 0) {
            m_width = 2;
        } else if (n >= 2 && b[0] == 0 && b[1] == '<') {
            m_width = 2;
            m_bigEndian = true;
        }
        // An odd last byte in a two-byte file is not counted: FF FE and five more bytes make two
        // units.
        m_count = (n - m_offset) / m_width;
    }

    size_t Count() const { return m_count; }

    // The unit at index (index < Count()).
    uint32_t At(size_t index) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data()) + m_offset + index * m_width;
        if (m_width == 1)
            return p[0];
        return m_bigEndian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
    }

    bool Matches(size_t index, const char* ascii) const
    {
        // The bound is tested for each unit, so an index at or past Count() is allowed and simply
        // does not match. Letter case matters.
        for (size_t k = 0; ascii[k]; ++k) {
            if (index + k >= m_count || At(index + k) != static_cast<unsigned char>(ascii[k]))
                return false;
        }
        return true;
    }

    // Index just past the first occurrence of ascii at or after index, or
    // Count() + 1 when there is none.
    size_t After(size_t index, const char* ascii) const
    {
        const size_t length = strlen(ascii);
        // A match at the very end returns Count(), so callers recognise failure by a result above
        // Count(). Starting from such a failed result finds nothing again.
        for (size_t i = index; i + length <= m_count; ++i) {
            if (Matches(i, ascii))
                return i + length;
        }
        return m_count + 1;
    }

    void Blank(size_t begin, size_t end)
    {
        for (size_t i = begin; i < end && i < m_count; ++i)
            Put(i, ' ');
    }

    // Writes an ASCII character as the unit at index (index < Count()).
    void Put(size_t index, char c)
    {
        char* p = m_bytes.data() + m_offset + index * m_width;
        if (m_width == 1) {
            p[0] = c;
        } else {
            // A little-endian space is stored as 20 00, a big-endian one as 00 20.
            p[m_bigEndian ? 0 : 1] = 0;
            p[m_bigEndian ? 1 : 0] = c;
        }
    }

private:
    std::string& m_bytes;
    size_t m_width = 1;
    size_t m_offset = 0;
    bool m_bigEndian = false;
    size_t m_count = 0;
};

bool IsXmlSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Index just past the '>' that ends a document type declaration whose body
// starts at index, or Count() + 1. Quoted literals and, inside the internal
// subset, comments and processing instructions may hold '>', ']' or quotes.
size_t FindDeclarationEnd(const CXmlUnits& units, size_t index)
{
    const size_t none = units.Count() + 1;
    uint32_t quote = 0;
    bool inSubset = false;
    size_t i = index;
    while (i < units.Count()) {
        uint32_t c = units.At(i);
        // Must come first: inside a literal only the same kind of quote has a meaning, so the
        // apostrophe in "it's" does not end it.
        if (quote) {
            if (c == quote)
                quote = 0;
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
            ++i;
        } else if (inSubset && units.Matches(i, "<!--")) {
            // Skipped as a whole, because an apostrophe in a comment would otherwise open a
            // literal. If the comment never ends, i passes Count() and the loop stops.
            i = units.After(i + 4, "-->");
        } else if (inSubset && units.Matches(i, "<?")) {
            i = units.After(i + 2, "?>");
        } else if (c == '[') {
            inSubset = true;
            ++i;
        } else if (c == ']') {
            inSubset = false;
            ++i;
        } else if (c == '>' && !inSubset) {
            // Inside the subset a '>' closes just one entry. In [<!ENTITY a "b">]> the first is
            // passed over and the one after ']' ends the declaration.
            return i + 1;
        } else {
            ++i;
        }
    }
    return none;
}

} // namespace

CComThreadScope::CComThreadScope()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    m_balance = SUCCEEDED(hr); // S_OK and S_FALSE both count
    // RPC_E_CHANGED_MODE means the thread already runs in the other apartment kind. COM works
    // there, but this call added no count, so m_balance stays false.
    m_usable = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

CComThreadScope::~CComThreadScope()
{
    if (m_balance)
        CoUninitialize();
}

HRESULT CreateXmlDomDocument(ComPtr<IXMLDOMDocument2>& document)
{
    // MSXML 6.0 has the safest defaults; 3.0 is on every Windows since XP.
    static const CLSID* const kClasses[] = {&CLSID_DOMDocument60, &CLSID_DOMDocument30, &CLSID_DOMDocument};
    HRESULT first = S_OK;
    for (const CLSID* cls : kClasses) {
        document.Reset();
        HRESULT hr = CoCreateInstance(*cls, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2,
                                      reinterpret_cast<void**>(document.GetAddressOf()));
        if (SUCCEEDED(hr) && document) {
            // An object that refuses the mandatory settings is released, so success always means a
            // configured document.
            hr = ApplySafeSettings(document.Get());
            if (SUCCEEDED(hr))
                return S_OK;
            document.Reset();
        }
        // The error kept is that of the first class tried; S_OK stands for none stored yet. A
        // success code with a null pointer is recorded as E_NOINTERFACE.
        if (first == S_OK)
            first = FAILED(hr) ? hr : E_NOINTERFACE;
    }
    return first;
}

void ShortenXmlDeclarationVersion(std::string& bytes)
{
    // No XML version has more than a few characters; Wine's MSXML overruns
    // its stack on a "1." with some forty digits after it.
    constexpr size_t kMaxVersionUnits = 8;
    CXmlUnits units(bytes);
    // The white space after the name keeps "<?xml-stylesheet" from being taken for the
    // declaration.
    if (!units.Matches(0, "<?xml") || units.Count() < 6 || !IsXmlSpace(units.At(5)))
        return;
    const size_t end = units.After(5, "?>");
    if (end > units.Count())
        return;
    size_t i = 5;
    while (i < end && IsXmlSpace(units.At(i)))
        ++i;
    // The version has to be the first item. Here as at every other mismatch the bytes stay
    // untouched.
    if (!units.Matches(i, "version"))
        return;
    i += 7;
    while (i < end && IsXmlSpace(units.At(i)))
        ++i;
    if (i >= end || units.At(i) != '=')
        return;
    ++i;
    while (i < end && IsXmlSpace(units.At(i)))
        ++i;
    if (i >= end || (units.At(i) != '"' && units.At(i) != '\''))
        return;
    const uint32_t quote = units.At(i);
    const size_t valueBegin = i + 1;
    size_t valueEnd = valueBegin;
    while (valueEnd < end && units.At(valueEnd) != quote)
        ++valueEnd;
    // From here on the value has at least nine units, so the four written below fit inside it.
    if (valueEnd >= end || valueEnd - valueBegin <= kMaxVersionUnits)
        return;
    // The value becomes "1.0" and the rest of it, closing quote included,
    // spaces after the new closing quote, so that offsets stay.
    units.Put(valueBegin, '1');
    units.Put(valueBegin + 1, '.');
    units.Put(valueBegin + 2, '0');
    units.Put(valueBegin + 3, static_cast<char>(quote));
    // With version="1.000000000" the eleven characters and their quote become 1.0, a quote and
    // eight spaces.
    units.Blank(valueBegin + 4, valueEnd + 1);
}

void BlankDocumentTypeDeclaration(std::string& bytes)
{
    CXmlUnits units(bytes);
    size_t i = 0;
    while (i < units.Count()) {
        uint32_t c = units.At(i);
        if (IsXmlSpace(c)) {
            ++i;
        } else if (units.Matches(i, "<?")) {
            // Stepping over whole instructions and comments keeps a "<!DOCTYPE" quoted inside one
            // from being blanked.
            i = units.After(i + 2, "?>");
        } else if (units.Matches(i, "<!--")) {
            i = units.After(i + 4, "-->");
        } else if (units.Matches(i, "<!DOCTYPE")) {
            size_t end = FindDeclarationEnd(units, i + 9);
            if (end <= units.Count())
                units.Blank(i, end);
            // XML permits one such declaration, so the search ends with it.
            return;
        } else {
            return; // the top element, or not XML at all
        }
    }
}

bool LoadXmlDomBytes(IXMLDOMDocument2* document, const std::string& bytes)
{
    // The 4 extra bytes leave room for a byte-order mark in front of a file of the largest size.
    // The limit also keeps the cast to ULONG below lossless.
    if (!document || bytes.empty() || bytes.size() > static_cast<size_t>(kMaxXmlFileBytes) + 4)
        return false;
    // Passing bytes instead of a string lets the parser work out the encoding from the byte-order
    // mark or the XML declaration.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return false;
    }
    memcpy(data, bytes.data(), bytes.size());
    // The lock has to be given back first, since SafeArrayDestroy refuses a locked array.
    SafeArrayUnaccessData(array);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = document->load(source, &loaded);
    // The VARIANT merely borrows the array. Clearing it as well would free the array twice.
    SafeArrayDestroy(array);
    // A document that does not parse yields S_FALSE, which SUCCEEDED would accept, so the test is
    // for S_OK exactly.
    return hr == S_OK && loaded == VARIANT_TRUE;
}

std::wstring GetXmlNodeName(IXMLDOMNode* node)
{
    CBstr name;
    if (!node || FAILED(node->get_nodeName(name.Receive())))
        return {};
    return ToLower(name.ToString());
}

DOMNodeType GetXmlNodeType(IXMLDOMNode* node)
{
    DOMNodeType type = NODE_INVALID;
    if (!node || FAILED(node->get_nodeType(&type)))
        return NODE_INVALID;
    return type;
}

XmlAttributeList ReadXmlAttributes(IXMLDOMNode* node)
{
    XmlAttributeList list;
    ComPtr<IXMLDOMNamedNodeMap> map;
    // Nodes that cannot have attributes, such as text, answer S_FALSE with a null map and give an
    // empty list.
    if (!node || node->get_attributes(map.GetAddressOf()) != S_OK || !map)
        return list;
    long count = 0;
    if (FAILED(map->get_length(&count)))
        return list;
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        if (map->get_item(i, attribute.GetAddressOf()) != S_OK || !attribute)
            continue;
        CVariant value;
        if (FAILED(attribute->get_nodeValue(value.Get())) || value.Value().vt != VT_BSTR)
            continue;
        BSTR text = value.Value().bstrVal;
        list.emplace_back(GetXmlNodeName(attribute.Get()),
                          text ? std::wstring(text, SysStringLen(text)) : std::wstring());
    }
    return list;
}

std::wstring FindXmlAttribute(const XmlAttributeList& attributes, std::wstring_view name)
{
    // Keys were lower-cased when the list was built, so name must be lower case. The first match
    // wins, and an absent attribute looks the same as an empty one.
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return {};
}

std::wstring GetXmlAttribute(IXMLDOMNode* node, std::wstring_view name)
{
    // Reads every attribute of the node on each call; for several names, read the list once and
    // search that.
    return FindXmlAttribute(ReadXmlAttributes(node), name);
}

std::wstring NormalizeXmlText(IXMLDOMNode* node)
{
    CVariant value;
    if (!node || FAILED(node->get_nodeValue(value.Get())) || value.Value().vt != VT_BSTR || !value.Value().bstrVal)
        return {};
    const BSTR raw = value.Value().bstrVal;
    const size_t length = SysStringLen(raw);
    std::wstring text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = raw[i];
        if (c == L'\r')
            continue;
        if (c == L'\n')
            c = L' ';
        // Runs collapse to one space, but a single space at either edge stays, since it may
        // separate words across inline elements. "a \r\n  b" becomes "a b"; tabs are kept.
        if (c == L' ' && !text.empty() && text.back() == L' ')
            continue;
        text += c;
    }
    return text;
}

ComPtr<IXMLDOMNode> FirstXmlChild(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> child;
    if (!node || node->get_firstChild(child.GetAddressOf()) != S_OK)
        child.Reset();
    return child;
}

ComPtr<IXMLDOMNode> NextXmlSibling(IXMLDOMNode* node)
{
    ComPtr<IXMLDOMNode> next;
    if (!node || node->get_nextSibling(next.GetAddressOf()) != S_OK)
        next.Reset();
    return next;
}

std::wstring GetXmlElementText(IXMLDOMNode* node)
{
    std::wstring text;
    // Only direct children count, so a<b>x</b>c gives "ac". The old child stays referenced until
    // its sibling has been fetched.
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(node); child; child = NextXmlSibling(child.Get())) {
        DOMNodeType type = GetXmlNodeType(child.Get());
        if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
            text += NormalizeXmlText(child.Get());
    }
    // Trimmed once at the end, because trimming each piece would join words that meet at a node
    // boundary.
    return Trim(text);
}

} // namespace sl
