// Writing a property tree back as definition text. What the built-in
// definitions made is left out, so parse -> dump -> parse gives the same
// tree and the same text again.
#include "subtitles/definition/char_writer.h"
#include "subtitles/definition/prop_node.h"
#include "subtitles/definition/prop_node_store.h"

namespace sl {

namespace {

void Indent(CCharWriter& writer, int level)
{
    for (int i = 0; i < level; ++i)
        writer.PutText(L"    ");
}

// Backslashes are escaped as well as the quote: the parser reads a
// backslash as taking the next character literally.
void PutQuoted(CCharWriter& writer, const std::wstring& text)
{
    writer.PutChar(L'"');
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\' || c == L'\n')
            writer.PutChar(L'\\');
        writer.PutChar(c);
    }
    writer.PutChar(L'"');
}

} // namespace

void CPropNode::DumpStatements(CCharWriter& writer, int level) const
{
    for (const CPropNode* child : m_children) {
        if (!child->IsBuiltIn())
            child->Dump(writer, level);
    }
}

void CPropLink::Dump(CCharWriter& writer, int level) const
{
    writer.PutText(L"{\n");
    DumpStatements(writer, level + 1);
    Indent(writer, level);
    writer.PutChar(L'}');
}

void CPropItem::Dump(CCharWriter& writer, int level) const
{
    Indent(writer, level);
    if (m_priority == 0)
        writer.PutChar(L'*');
    else if (m_priority == 2)
        writer.PutChar(L'!');
    if (!IsUntyped() && !m_typeInherited)
        writer.PutText(m_type);
    if (!HasGeneratedName()) {
        writer.PutChar(L'#');
        writer.PutText(m_name);
    }
    switch (m_valueKind) {
    case PropValueKind::String:
        writer.PutText(L": ");
        PutQuoted(writer, m_valueText);
        break;
    case PropValueKind::Number:
        writer.PutText(L": ");
        writer.PutText(m_valueText);
        if (!m_unitText.empty()) {
            // A space keeps a unit that begins with a-f apart from the digits.
            writer.PutChar(L' ');
            writer.PutText(m_unitText);
        }
        break;
    case PropValueKind::RawText:
        writer.PutText(L": {");
        writer.PutText(m_valueText);
        writer.PutChar(L'}');
        break;
    default: {
        bool first = true;
        for (const CPropNode* child : m_children) {
            if (child->AsItem() == nullptr && child->IsBuiltIn())
                continue;
            writer.PutText(first ? L": " : L" ");
            first = false;
            if (child->AsItem() != nullptr)
                writer.PutText(child->Name());
            else
                child->Dump(writer, level);
        }
        break;
    }
    }
    writer.PutText(L";\n");
}

void CPropNodeStore::DumpTree(CCharWriter& writer) const
{
    if (m_root != nullptr)
        m_root->DumpBody(writer, 0);
    writer.Finish();
}

} // namespace sl
