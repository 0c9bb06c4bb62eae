// Copying the shared built-in definitions into a document's store on first
// use. The copies are ordinary nodes of the store: a re-declaration, a merge
// cache or a reference changes only this document's copy, and the shared
// definitions are only ever read, from any number of threads.
#include "subtitles/definition/prop_node_store.h"

#include <algorithm>
#include <iterator>

namespace sl {

void CPropNodeStore::CreateRootWithBuiltIns(const CPropNodeStore& source)
{
    DeleteAll();
    // Generated names go on after the source's, so they never meet a copy's.
    m_nameCounter = std::max(m_nameCounter, source.m_nameCounter);
    CreateRoot();
    if (source.m_root == nullptr || source.m_nodes.size() <= 1)
        return;
    m_builtInSource = &source;
    // The source's own root is not one of its definitions.
    m_builtInsLeft = source.m_nodes.size() - 1;
}

CPropNode* CPropNodeStore::CopyBuiltInNamed(const std::wstring& name)
{
    const CPropNode* top = m_builtInSource->FindOwnNode(name);
    const CPropLink* sourceRoot = m_builtInSource->m_root;
    if (top == nullptr || top == sourceRoot)
        return nullptr;
    while (top->Parent() != sourceRoot) {
        if (top->Parent() == nullptr)
            return nullptr; // not under the root: not a definition
        top = top->Parent();
    }
    const PropChildList& tops = sourceRoot->Children();
    auto listed = std::find(tops.begin(), tops.end(), top);
    if (listed == tops.end())
        return nullptr;
    CopyBuiltInTopLevel(*top, static_cast<size_t>(std::distance(tops.begin(), listed)));
    return FindOwnNode(name);
}

void CPropNodeStore::CopyBuiltInTopLevel(const CPropNode& top, size_t position)
{
    auto place = std::lower_bound(m_copiedTopLevels.begin(), m_copiedTopLevels.end(), position);
    if (place != m_copiedTopLevels.end() && *place == position)
        return;
    // The copies lead the root in the definitions' order, as if the
    // definitions had been read before the document.
    auto before = std::next(m_root->m_children.begin(), std::distance(m_copiedTopLevels.begin(), place));
    m_copiedTopLevels.insert(place, position);
    CopyBuiltInTree(top, m_root, before);
    if (m_builtInsLeft == 0)
        m_builtInSource = nullptr;
}

CPropNode* CPropNodeStore::CopyBuiltInTree(const CPropNode& source, CPropNode* parent, PropChildList::iterator before)
{
    std::unique_ptr<CPropNode> fresh = source.CopyDetached(this);
    CPropNode* copy = fresh.get();
    // Names never meet (see CreateRootWithBuiltIns); should one, the node
    // here stays and nothing is replaced under its holders.
    auto [slot, entered] = m_nodes.try_emplace(copy->Name(), std::move(fresh));
    if (!entered)
        return slot->second.get();
    copy->m_parent = parent;
    if (m_builtInsLeft > 0)
        --m_builtInsLeft;
    // Listed before its children are copied: a reference below may copy
    // another top-level item, whose place in the root counts this one.
    parent->ListChild(copy, before);
    for (const CPropNode* child : source.Children()) {
        if (child->Parent() == &source) {
            CopyBuiltInTree(*child, copy, copy->m_children.end());
        } else if (CPropNode* target = FindNode(child->Name())) {
            // A reference: to this document's copy of the referenced item.
            copy->ListChild(target, copy->m_children.end());
        }
    }
    return copy;
}

void CPropNodeStore::CopyBuiltInTopLevels(const std::wstring* type)
{
    const CPropNodeStore* source = m_builtInSource;
    if (source == nullptr)
        return;
    size_t position = 0;
    for (const CPropNode* top : source->m_root->Children()) {
        if (type == nullptr || top->Type() == *type)
            CopyBuiltInTopLevel(*top, position);
        ++position;
    }
}

CPropLink* CPropNodeStore::Root()
{
    CopyBuiltInTopLevels(nullptr);
    return m_root;
}

void CPropNodeStore::CollectRootItems(std::vector<CPropItem*>& out, const std::wstring& type)
{
    if (m_root == nullptr)
        return;
    CopyBuiltInTopLevels(&type);
    m_root->CollectByType(out, type, true);
}

} // namespace sl
