// The owner of a property tree: every node by name, the root block, and the
// list of nodes created since it was last emptied (so temporary items, such
// as those of inline markup, can be deleted again).
//
// A parsed stream sees the built-in definitions as its own first nodes. They
// are parsed once per process into a shared store, and a document copies a
// top-level built-in item (with everything below it) only when it first
// looks up one of its names or needs the whole root, so that a file which
// uses two named colours pays for two small copies instead of re-reading
// every definition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "subtitles/definition/prop_node.h"

namespace sl {

class CPropNodeStore {
public:
    CPropNodeStore() = default;
    virtual ~CPropNodeStore() = default;
    CPropNodeStore(const CPropNodeStore&) = delete;
    CPropNodeStore& operator=(const CPropNodeStore&) = delete;

    // Deletes every node and forgets the built-in definitions; the root
    // becomes null.
    virtual void DeleteAll();

    // A new item under parent (null: none), or the built-in item of that name
    // re-declared. An empty name gets a generated one. attach = false sets
    // the parent for name lookups only, without listing the item as its
    // child. Throws the redefinition and type-mismatch errors.
    CPropItem* CreateItem(CPropNode* parent, const std::wstring& type, const std::wstring& name,
                          int32_t priority, bool attach = true);
    CPropLink* CreateLink(CPropNode* parent);
    // The node of that name, or null. A built-in one is copied into this
    // store at its first lookup, so what is returned always belongs here.
    CPropItem* FindItem(const std::wstring& name);
    CPropNode* FindNode(const std::wstring& name);
    std::wstring MakeUniqueName();

    // Deletes the nodes of the created-names list, newest first, unlinking
    // each from its parent, and empties the list.
    void DeletePending();
    const std::vector<std::wstring>& CreatedNames() const { return m_createdNames; }
    void ClearCreatedNames() { m_createdNames.clear(); }

    // The root block with every built-in item in it, first and in the order
    // of the definitions.
    CPropLink* Root();
    // Root()->CollectByType(out, type, true), copying only the built-in
    // top-level items of that type.
    void CollectRootItems(std::vector<CPropItem*>& out, const std::wstring& type);
    bool IsParsingBuiltIns() const { return m_builtIn; }
    void SetParsingBuiltIns(bool builtIn) { m_builtIn = builtIn; }
    // While set, no existing item may be re-declared: temporary statements
    // must not change the persistent tree.
    void SetRefuseRedeclaration(bool refuse) { m_refuseRedeclaration = refuse; }
    // Built-in nodes not copied yet count too: the count does not depend on
    // which names were looked up.
    size_t NodeCount() const { return m_nodes.size() + m_builtInsLeft; }

    // The tree as definition text (built-in nodes left out).
    void DumpTree(CCharWriter& writer) const;

    // The merge walk of this store's nodes, or null while a merge holds it;
    // a borrower gives it back through ReturnMergeWalk.
    CPropMergeWalk* LendMergeWalk();
    void ReturnMergeWalk() { m_mergeWalkLent = false; }

protected:
    void CreateRoot();
    // Deletes everything and creates the root; the nodes of source become
    // this store's built-in nodes, copied in on first use. Source must
    // outlive this store and no longer change.
    void CreateRootWithBuiltIns(const CPropNodeStore& source);
    // The root as parsing fills it: built-in items are in it only once used.
    // Enough where only this store's own nodes are looked at.
    CPropLink* ParseRoot() const { return m_root; }

private:
    void Enter(std::unique_ptr<CPropNode> node, CPropNode* parent, bool attach);
    CPropNode* FindOwnNode(const std::wstring& name) const;
    // The built-in node of name copied in (with its top-level item), or null
    // when the built-in definitions have no such node.
    CPropNode* CopyBuiltInNamed(const std::wstring& name);
    // Copies the top-level item at position of the built-in root, unless it
    // is here already.
    void CopyBuiltInTopLevel(const CPropNode& top, size_t position);
    CPropNode* CopyBuiltInTree(const CPropNode& source, CPropNode* parent, PropChildList::iterator before);
    // Copies every built-in top-level item not here yet; with a type, only
    // those of that type.
    void CopyBuiltInTopLevels(const std::wstring* type);

    CPropLink* m_root = nullptr;
    std::unordered_map<std::wstring, std::unique_ptr<CPropNode>> m_nodes;
    std::vector<std::wstring> m_createdNames;
    bool m_builtIn = false;
    bool m_refuseRedeclaration = false;
    uint64_t m_nameCounter = 0;
    // Null when there is nothing left to copy.
    const CPropNodeStore* m_builtInSource = nullptr;
    size_t m_builtInsLeft = 0;
    // The positions in the built-in root of the top-level items copied so
    // far, ascending; the copies lead the root in this order.
    std::vector<size_t> m_copiedTopLevels;
    CPropMergeWalk m_mergeWalk;
    bool m_mergeWalkLent = false;
};

} // namespace sl
