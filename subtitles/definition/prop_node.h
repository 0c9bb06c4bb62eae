// The property tree of the definition language. A store (CPropNodeStore)
// owns every node by name; a node lists its children without owning them.
// Block nodes (CPropLink) hold the statements written between braces; items
// (CPropItem) are typed, optionally named statements with a value or with
// children (blocks and references to other items).
//
// Readers ask an item for its merged child of a type (GetChild): the values
// come from the item's prototype (the item named like its type), the items
// it references and its blocks, ordered by the priorities '*' (0), none (1)
// and '!' (2) and then by order; the last one wins.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "subtitles/definition/prop_merge_walk.h"
#include "subtitles/definition/prop_vocabulary.h"

namespace sl {

class CCharWriter;
class CPropNode;
class CPropItem;
class CPropNodeStore;

enum class PropValueKind : int32_t { None = 0, String = 1, Number = 2, RawText = 4 };

struct PropNumber {
    float value = 0.0f;
    // +1 for a leading '+', -1 for '-', 0 for none (an absolute value).
    int32_t sign = 0;
    std::wstring unit;
};

// Timeline id -> end of the last entry laid on it, for relative times.
using TimelineMap = std::map<std::wstring, float>;

// How far one merge may follow references into references. Real files go a
// few levels; a hostile chain of thousands must not exhaust the stack.
inline constexpr int kMaxPropReferenceDepth = 200;

// Children in order. A list, so that moving a re-referenced child to the
// end is constant time however many children a block has.
using PropChildList = std::list<CPropNode*>;

class CPropNode {
public:
    CPropNode(CPropNodeStore* store, std::wstring name) : m_store(store), m_name(std::move(name)) {}
    virtual ~CPropNode() = default;
    CPropNode(const CPropNode&) = delete;
    CPropNode& operator=(const CPropNode&) = delete;

    // A node already listed moves to the end; otherwise it is appended.
    virtual void AddChild(CPropNode* node);
    // Appends the items that may supply a property of type (any type when
    // empty), priority 0 first, then 1, then 2, each group in order.
    void CollectByType(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype);
    virtual void CollectInto(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype,
                             CPropMergeWalk& walk) = 0;
    // Writes this node as definition text at the given indentation level.
    virtual void Dump(CCharWriter& writer, int level) const = 0;
    // A node of the same kind, name, type, priority, flags and value, owned
    // by the caller and belonging to store, without parent or children.
    virtual std::unique_ptr<CPropNode> CopyDetached(CPropNodeStore* store) const = 0;

    virtual CPropItem* AsItem() { return nullptr; }
    virtual const CPropItem* AsItem() const { return nullptr; }

    // Unlinks node from the child list and map (a deleted temporary node).
    virtual void RemoveChild(CPropNode* node);

    bool HasGeneratedName() const;
    bool IsUntyped() const { return m_type.empty() || m_type == L"?"; }

    CPropNodeStore* Store() const { return m_store; }
    CPropNode* Parent() const { return m_parent; }
    const PropChildList& Children() const { return m_children; }
    CPropNode* FindChild(const std::wstring& name) const;
    const std::wstring& Type() const { return m_type; }
    const std::wstring& Name() const { return m_name; }
    int32_t Priority() const { return m_priority; }
    bool IsBuiltIn() const { return m_builtIn; }

protected:
    void DumpStatements(CCharWriter& writer, int level) const;
    // Lists node before position and maps it by its name.
    void ListChild(CPropNode* node, PropChildList::iterator before);
    void CopyNodeFieldsTo(CPropNode& copy) const;

    friend class CPropNodeStore;
    CPropNodeStore* m_store;
    CPropNode* m_parent = nullptr;
    // Where each listed child sits, by name (merged items fill only the
    // list). Kept only once a node has many children: most have a few,
    // searched in place, and the map's allocations were a good part of
    // every node's cost.
    struct ChildSlot {
        CPropNode* node;
        PropChildList::iterator position;
    };
    PropChildList m_children;
    std::unordered_map<std::wstring, ChildSlot> m_childMap;
    bool m_childrenMapped = false;
    std::wstring m_type = L"?";
    std::wstring m_name;
    int32_t m_priority = 1;
    bool m_builtIn = false;
};

// An anonymous block: the statements between one pair of braces.
class CPropLink : public CPropNode {
public:
    using CPropNode::CPropNode;
    void CollectInto(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype,
                     CPropMergeWalk& walk) override;
    void Dump(CCharWriter& writer, int level) const override;
    std::unique_ptr<CPropNode> CopyDetached(CPropNodeStore* store) const override;
    // The statements of the block, each on its own line.
    void DumpBody(CCharWriter& writer, int level) const { DumpStatements(writer, level); }
};

class CPropItem : public CPropNode {
public:
    using CPropNode::CPropNode;

    CPropItem* AsItem() override { return this; }
    const CPropItem* AsItem() const override { return this; }
    void AddChild(CPropNode* node) override;
    void RemoveChild(CPropNode* node) override;
    void CollectInto(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype,
                     CPropMergeWalk& walk) override;
    void Dump(CCharWriter& writer, int level) const override;
    std::unique_ptr<CPropNode> CopyDetached(CPropNodeStore* store) const override;

    // The merged child of type; never null. It is cached here and stays
    // valid until a child is added to this item or the item is deleted.
    CPropItem* GetChild(const std::wstring& type);
    // Follows a dotted path of types ("font.color.a") through GetChild.
    CPropItem* GetChildAtPath(const std::wstring& path);
    // The merged child at path when it has a value, else null. Stops early
    // where nothing further down can hold a value (a merged child with no
    // value and no children whose type names no prototype), which saves
    // merging every path of a markup style that gives little.
    CPropItem* FindValueAtPath(const std::wstring& path);
    void DropMergedChild(const std::wstring& type);
    void DropMergedChildren() { m_mergedChildren.clear(); }

    bool HasValue() const { return m_valueKind != PropValueKind::None; }
    PropValueKind ValueKind() const { return m_valueKind; }
    const std::wstring& ValueText() const { return m_valueText; }
    const std::wstring& UnitText() const { return m_unitText; }
    bool IsTypeInherited() const { return m_typeInherited; }

    // The value text of any kind; no value throws.
    std::wstring GetString() const;
    // The number, its sign and unit; time units become seconds. With units,
    // a value text that is a key of the map gives the mapped value.
    void GetNumber(PropNumber& out, const NamedValueMap* units);
    float GetFloat();
    float GetFloatInUnits(const NamedValueMap& units);
    bool GetBool() const;
    // The time range of this item's time child on its timeline (see the
    // track); false when start or stop is missing.
    bool GetTimeRange(TimelineMap& timelines, const NamedValueMap* units, int defaultTimeline,
                      PropNumber& start, PropNumber& end);

    void SetValue(PropValueKind kind, const std::wstring& text, const std::wstring& unit);
    // Sets a number and reads it once, so a malformed one throws at once.
    void SetNumber(const std::wstring& text, const std::wstring& unit);
    CPropItem* SetValueAtPath(const std::wstring& path, PropValueKind kind, const std::wstring& text,
                              const std::wstring& unit);
    CPropItem* SetNumberAtPath(const std::wstring& path, const std::wstring& text, const std::wstring& unit);

private:
    friend class CPropNodeStore;
    CPropItem* WalkPath(const std::wstring& path, bool stopWhenBarren);
    // GetChild for a type given as a view (a piece of a path).
    CPropItem* MergedChild(std::wstring_view type);
    // A merged child is detached: it belongs to no store map and lists the
    // children it merged without owning them.
    void MergeFrom(const CPropItem& contributor);

    PropValueKind m_valueKind = PropValueKind::None;
    bool m_typeInherited = false;
    std::wstring m_valueText;
    std::wstring m_unitText;
    bool m_numberCached = false;
    PropNumber m_numberCache;
    std::wstring m_numberCacheKey;
    // Searched by their types: an item is asked for a few dozen types at
    // most (the readers' keys), and a hash node and a key copy per merged
    // child were much of a block's cost.
    std::vector<std::unique_ptr<CPropItem>> m_mergedChildren;
};

} // namespace sl
