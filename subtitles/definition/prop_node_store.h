// The owner of a property tree: every node by name, the root block, and the
// list of nodes created since it was last emptied (so temporary items, such
// as those of inline markup, can be deleted again).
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

    // Deletes every node; the root becomes null.
    virtual void DeleteAll();

    // A new item under parent (null: none), or the built-in item of that name
    // re-declared. An empty name gets a generated one. attach = false sets
    // the parent for name lookups only, without listing the item as its
    // child. Throws the redefinition and type-mismatch errors.
    CPropItem* CreateItem(CPropNode* parent, const std::wstring& type, const std::wstring& name,
                          int32_t priority, bool attach = true);
    CPropLink* CreateLink(CPropNode* parent);
    CPropItem* FindItem(const std::wstring& name) const;
    CPropNode* FindNode(const std::wstring& name) const;
    std::wstring MakeUniqueName();

    // Deletes the nodes of the created-names list, newest first, unlinking
    // each from its parent, and empties the list.
    void DeletePending();
    const std::vector<std::wstring>& CreatedNames() const { return m_createdNames; }
    void ClearCreatedNames() { m_createdNames.clear(); }

    CPropLink* Root() const { return m_root; }
    bool IsParsingBuiltIns() const { return m_builtIn; }
    void SetParsingBuiltIns(bool builtIn) { m_builtIn = builtIn; }
    // While set, no existing item may be re-declared: temporary statements
    // must not change the persistent tree.
    void SetRefuseRedeclaration(bool refuse) { m_refuseRedeclaration = refuse; }
    size_t NodeCount() const { return m_nodes.size(); }

    // The tree as definition text (built-in nodes left out).
    void DumpTree(CCharWriter& writer) const;

protected:
    void CreateRoot();

private:
    void Enter(std::unique_ptr<CPropNode> node, CPropNode* parent, bool attach);

    CPropLink* m_root = nullptr;
    std::unordered_map<std::wstring, std::unique_ptr<CPropNode>> m_nodes;
    std::vector<std::wstring> m_createdNames;
    bool m_builtIn = false;
    bool m_refuseRedeclaration = false;
    uint64_t m_nameCounter = 0;
};

} // namespace sl
