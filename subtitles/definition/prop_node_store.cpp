/*
 * Owns the nodes of a tree in a map keyed by name, and creates, finds and deletes them. CreateItem
 * and CreateLink both hand new nodes to Enter, which stores them, records their names and links
 * them to the parent; DeletePending later walks those names backwards to remove temporary nodes.
 * Lookups try the store's own nodes first and then turn to the built-in source, so even a find can
 * add nodes.
 */
#include "subtitles/definition/prop_node_store.h"

#include <string>

#include "subtitles/definition/definition_error.h"

namespace sl {

void CPropNodeStore::DeleteAll()
{
    m_root = nullptr;
    m_nodes.clear();
    m_createdNames.clear();
    m_builtInSource = nullptr;
    m_builtInsLeft = 0;
    m_copiedTopLevels.clear();
}

void CPropNodeStore::CreateRoot()
{
    m_root = CreateLink(nullptr);
}

std::wstring CPropNodeStore::MakeUniqueName()
{
    // DeleteAll leaves the counter alone, so names made afterwards differ from the ones generated
    // before it.
    return std::to_wstring(m_nameCounter++);
}

CPropNode* CPropNodeStore::FindOwnNode(const std::wstring& name) const
{
    auto it = m_nodes.find(name);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

CPropNode* CPropNodeStore::FindNode(const std::wstring& name)
{
    if (CPropNode* own = FindOwnNode(name))
        return own;
    return m_builtInSource == nullptr ? nullptr : CopyBuiltInNamed(name);
}

CPropItem* CPropNodeStore::FindItem(const std::wstring& name)
{
    CPropNode* node = FindNode(name);
    return node == nullptr ? nullptr : node->AsItem();
}

void CPropNodeStore::Enter(std::unique_ptr<CPropNode> node, CPropNode* parent, bool attach)
{
    CPropNode* raw = node.get();
    raw->m_builtIn = m_builtIn;
    std::wstring name = raw->Name();
    m_nodes[name] = std::move(node);
    m_createdNames.push_back(std::move(name));
    raw->m_parent = parent;
    // Comes last because AddChild reads the node's name and type and may pass the type on to the
    // parent. An unattached node still keeps its parent pointer.
    if (parent != nullptr && attach)
        parent->AddChild(raw);
}

CPropItem* CPropNodeStore::CreateItem(CPropNode* parent, const std::wstring& type, const std::wstring& name,
                                      int32_t priority, bool attach)
{
    CPropItem* reused = nullptr;
    if (!name.empty()) {
        if (CPropNode* found = FindNode(name)) {
            reused = found->AsItem();
            if (reused == nullptr || !reused->IsBuiltIn() || m_refuseRedeclaration)
                ThrowDefinitionError(DefinitionErrorKind::Redefinition, L"\"%ls\" is already defined", name.c_str());
            if (!reused->IsUntyped() && reused->Type() != type)
                ThrowDefinitionError(DefinitionErrorKind::TypeMismatch, L"\"%ls\" was defined as \"%ls\", not \"%ls\"",
                                     name.c_str(), reused->Type().c_str(), type.c_str());
        }
    }
    CPropItem* item = reused;
    std::unique_ptr<CPropItem> fresh;
    if (item == nullptr) {
        fresh = std::make_unique<CPropItem>(this, name.empty() ? MakeUniqueName() : name);
        item = fresh.get();
    }
    // The type comes before the parent sees the child: an untyped parent
    // takes the type of a typed child.
    item->m_type = type;
    item->m_priority = priority;
    // Outside built-in parsing, a re-declared built-in item loses its mark here, so a second
    // declaration of the same name throws.
    item->m_builtIn = m_builtIn;
    // A reused item is not entered again: it keeps its parent and place, whatever parent and
    // attach say, and its name is not added to the created names.
    if (fresh != nullptr)
        Enter(std::move(fresh), parent, attach);
    return item;
}

CPropLink* CPropNodeStore::CreateLink(CPropNode* parent)
{
    auto link = std::make_unique<CPropLink>(this, MakeUniqueName());
    CPropLink* raw = link.get();
    Enter(std::move(link), parent, true);
    return raw;
}

CPropMergeWalk* CPropNodeStore::LendMergeWalk()
{
    if (m_mergeWalkLent)
        return nullptr;
    m_mergeWalkLent = true;
    return &m_mergeWalk;
}

void CPropNodeStore::DeletePending()
{
    for (auto it = m_createdNames.rbegin(); it != m_createdNames.rend(); ++it) {
        auto node = m_nodes.find(*it);
        if (node == m_nodes.end())
            continue;
        // Children are created after their parents, so the parent is still
        // alive here; leaving the child listed there would leave it dangling.
        if (CPropNode* parent = node->second->Parent())
            parent->RemoveChild(node->second.get());
        if (node->second.get() == m_root)
            m_root = nullptr;
        // Destroys the node, so the parent's list and the root pointer have to let go of it first.
        m_nodes.erase(node);
    }
    // Emptied so that a later node of a reused name is not deleted (or
    // indexed) by mistake.
    m_createdNames.clear();
}

} // namespace sl
