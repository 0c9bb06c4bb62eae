/*
 * Lists the children of property nodes and merges what several items say about one property type
 * into a single item. MergedChild is the core: it borrows the store's walk, lets CollectInto
 * gather contributors through prototype, references and blocks, then folds them with MergeFrom, so
 * that later ones override earlier ones. The result is cached on the item, which is why the
 * child-changing overrides drop cached entries before they pass the call to the base class.
 * WalkPath repeats that step for each piece of a dotted path.
 */
#include "subtitles/definition/prop_node.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "subtitles/definition/definition_error.h"
#include "subtitles/definition/prop_node_store.h"

namespace sl {

namespace {

// Up to this many children a node finds a child by going through them.
constexpr size_t kChildrenSearchedInPlace = 8;

uint8_t PriorityIndex(int32_t priority)
{
    return static_cast<uint8_t>(std::clamp<int32_t>(priority, 0, CPropMergeWalk::kGroupCount - 1));
}

// The store's merge walk while no other merge holds it (its buffers keep
// their room from merge to merge), else a walk of its own.
class CMergeWalkLease {
public:
    explicit CMergeWalkLease(CPropNodeStore& store) : m_store(store), m_lent(store.LendMergeWalk()) {}
    // Runs on an exception too, so a failed merge does not leave the store's walk marked as lent.
    ~CMergeWalkLease()
    {
        if (m_lent != nullptr)
            m_store.ReturnMergeWalk();
    }
    CMergeWalkLease(const CMergeWalkLease&) = delete;
    CMergeWalkLease& operator=(const CMergeWalkLease&) = delete;

    CPropMergeWalk& Walk()
    {
        if (m_lent != nullptr)
            return *m_lent;
        if (!m_own)
            m_own.emplace();
        return *m_own;
    }

private:
    CPropNodeStore& m_store;
    CPropMergeWalk* m_lent;
    std::optional<CPropMergeWalk> m_own;
};

// Collects into out through walk; after an error out is as it was.
void CollectWithWalk(CPropNode& node, std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype,
                     CPropMergeWalk& walk)
{
    const size_t kept = out.size();
    walk.Begin(out);
    try {
        node.CollectInto(out, type, includePrototype, walk);
    } catch (...) {
        out.resize(kept);
        throw;
    }
}

} // namespace

bool CPropNode::HasGeneratedName() const
{
    // Generated names are plain decimal numbers, so the first character tells; a written name that
    // starts with a digit counts as generated as well.
    return m_name.empty() || iswdigit(m_name[0]);
}

CPropNode* CPropNode::FindChild(const std::wstring& name) const
{
    if (!m_childrenMapped) {
        // The latest listed of that name, as the map would hold it.
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
            if ((*it)->m_name == name)
                return *it;
        }
        return nullptr;
    }
    auto it = m_childMap.find(name);
    return it == m_childMap.end() ? nullptr : it->second.node;
}

void CPropNode::AddChild(CPropNode* node)
{
    if (!m_childrenMapped) {
        auto listed = std::find(m_children.begin(), m_children.end(), node);
        if (listed != m_children.end())
            m_children.splice(m_children.end(), m_children, listed);
        else
            ListChild(node, m_children.end());
        return;
    }
    auto mapped = m_childMap.find(node->m_name);
    if (mapped != m_childMap.end() && mapped->second.node == node) {
        // Splicing moves the list node without invalidating iterators, so the position stored in
        // the map stays right.
        m_children.splice(m_children.end(), m_children, mapped->second.position);
        return;
    }
    ListChild(node, m_children.end());
}

void CPropNode::ListChild(CPropNode* node, PropChildList::iterator before)
{
    auto position = m_children.insert(before, node);
    if (m_childrenMapped) {
        m_childMap[node->m_name] = {node, position};
        return;
    }
    // The ninth child turns the map on, and removals do not turn it off again.
    if (m_children.size() <= kChildrenSearchedInPlace)
        return;
    // Later children of one name replace earlier ones, as when mapped one by
    // one.
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        m_childMap[(*it)->m_name] = {*it, it};
    m_childrenMapped = true;
}

void CPropNode::CopyNodeFieldsTo(CPropNode& copy) const
{
    copy.m_type = m_type;
    copy.m_priority = m_priority;
    copy.m_builtIn = m_builtIn;
}

std::unique_ptr<CPropNode> CPropLink::CopyDetached(CPropNodeStore* store) const
{
    auto copy = std::make_unique<CPropLink>(store, m_name);
    CopyNodeFieldsTo(*copy);
    return copy;
}

std::unique_ptr<CPropNode> CPropItem::CopyDetached(CPropNodeStore* store) const
{
    auto copy = std::make_unique<CPropItem>(store, m_name);
    CopyNodeFieldsTo(*copy);
    copy->m_valueKind = m_valueKind;
    copy->m_typeInherited = m_typeInherited;
    copy->m_valueText = m_valueText;
    copy->m_unitText = m_unitText;
    copy->m_numberCached = m_numberCached;
    copy->m_numberCache = m_numberCache;
    copy->m_numberCacheKey = m_numberCacheKey;
    return copy;
}

void CPropNode::RemoveChild(CPropNode* node)
{
    if (!m_childrenMapped) {
        m_children.remove(node);
        return;
    }
    auto mapped = m_childMap.find(node->m_name);
    // A later child of the same name may hold the slot, so the node itself is compared before
    // anything is erased from the map.
    if (mapped != m_childMap.end() && mapped->second.node == node) {
        m_children.erase(mapped->second.position);
        m_childMap.erase(mapped);
        return;
    }
    // Not listed under its name (a detached item): listed, if at all, only
    // in the list.
    m_children.remove(node);
}

void CPropNode::CollectByType(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype)
{
    CMergeWalkLease lease(*m_store);
    CollectWithWalk(*this, out, type, includePrototype, lease.Walk());
}

void CPropLink::CollectInto(std::vector<CPropItem*>& out, const std::wstring& type, bool, CPropMergeWalk& walk)
{
    const size_t start = out.size();
    for (CPropNode* child : m_children) {
        // Blocks directly inside a block are skipped; an item found here is itself the
        // contributor, and its children are not entered.
        CPropItem* item = child->AsItem();
        if (item != nullptr && (type.empty() || item->Type() == type)) {
            out.push_back(item);
            walk.Collected(PriorityIndex(item->Priority()));
        }
    }
    walk.Regroup(out, start);
}

void CPropItem::CollectInto(std::vector<CPropItem*>& out, const std::wstring& type, bool includePrototype,
                            CPropMergeWalk& walk)
{
    // An item reached a second time adds nothing, which ends cycles; the place of its first
    // meeting decides its order.
    if (!walk.Visit(this))
        return;
    // Depth counts the items already open, so 200 nested items pass and the 201st throws.
    if (walk.depth >= kMaxPropReferenceDepth)
        ThrowDefinitionError(DefinitionErrorKind::NestingTooDeep, L"References nest deeper than %d levels",
                             kMaxPropReferenceDepth);
    ++walk.depth;
    // Each contributor's items go in the group of its priority; the groups
    // are put in order when all are in.
    const size_t start = out.size();
    // The prototype goes in first so that, at equal priority, the item's own children come later
    // and win. It is collected without its own prototype, so only the item that was asked follows
    // its type.
    if (includePrototype) {
        CPropItem* prototype = m_store->FindItem(m_type);
        if (prototype != nullptr && prototype != this) {
            prototype->CollectInto(out, type, false, walk);
            walk.TagFrom(start, PriorityIndex(prototype->Priority()));
        }
    }
    for (CPropNode* child : m_children) {
        const size_t from = out.size();
        child->CollectInto(out, type, false, walk);
        // Overwrites the tags set further down, where the order is already settled: an item of
        // priority 2 in a block of priority 1 stays last in that block's run but counts as 1 here.
        walk.TagFrom(from, PriorityIndex(child->Priority()));
    }
    --walk.depth;
    walk.Regroup(out, start);
}

void CPropItem::AddChild(CPropNode* node)
{
    // An item holds either a value or children, so adding a child discards the value.
    m_valueKind = PropValueKind::None;
    if (IsUntyped() && !node->IsUntyped()) {
        m_type = node->Type();
        m_typeInherited = true;
    }
    // A block may hold a property of any type, so every merge may change.
    if (node->AsItem() == nullptr)
        DropMergedChildren();
    else
        DropMergedChild(node->Type());
    CPropNode::AddChild(node);
}

void CPropItem::RemoveChild(CPropNode* node)
{
    DropMergedChildren();
    CPropNode::RemoveChild(node);
}

// Destroys the cached item, so pointers GetChild gave out for this type end here; those for other
// types stay valid because the vector holds only owning pointers.
void CPropItem::DropMergedChild(const std::wstring& type)
{
    auto merged = std::find_if(m_mergedChildren.begin(), m_mergedChildren.end(),
                               [&](const std::unique_ptr<CPropItem>& child) { return child->m_type == type; });
    if (merged != m_mergedChildren.end())
        m_mergedChildren.erase(merged);
}

// Called once per contributor, in merge order. A value wipes out everything merged before it,
// while a contributor without one wipes the value but adds its children to those gathered: block A
// then block B give both lists, and a value after them leaves only the value. The type is left
// alone since MergedChild finds the cached item by it.
void CPropItem::MergeFrom(const CPropItem& contributor)
{
    m_priority = contributor.m_priority;
    m_parent = contributor.m_parent;
    m_numberCached = false;
    if (contributor.HasValue()) {
        m_valueKind = contributor.m_valueKind;
        m_valueText = contributor.m_valueText;
        m_unitText = contributor.m_unitText;
        m_children.clear();
        return;
    }
    m_valueKind = PropValueKind::None;
    m_valueText.clear();
    m_unitText.clear();
    m_children.insert(m_children.end(), contributor.m_children.begin(), contributor.m_children.end());
}

CPropItem* CPropItem::GetChild(const std::wstring& type)
{
    return MergedChild(type);
}

CPropItem* CPropItem::MergedChild(std::wstring_view type)
{
    // A merged child keeps the type it was merged for.
    for (const std::unique_ptr<CPropItem>& cached : m_mergedChildren) {
        if (cached->m_type == type)
            return cached.get();
    }
    // With no contributors this stays an item without value or children, and it is cached like the
    // rest.
    auto merged = std::make_unique<CPropItem>(m_store, std::wstring());
    merged->m_type.assign(type);
    merged->m_priority = 0;
    {
        CMergeWalkLease lease(*m_store);
        CPropMergeWalk& walk = lease.Walk();
        walk.contributors.clear();
        CollectWithWalk(*this, walk.contributors, merged->m_type, true, walk);
        for (const CPropItem* contributor : walk.contributors)
            merged->MergeFrom(*contributor);
    }
    CPropItem* result = merged.get();
    // Cached only once the merge is complete, so an error leaves no half-merged child behind.
    m_mergedChildren.push_back(std::move(merged));
    return result;
}

CPropItem* CPropItem::WalkPath(const std::wstring& path, bool stopWhenBarren)
{
    CPropItem* item = this;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find(L'.', start);
        // For "font.color.a" the dots at 4 and 10 cut the pieces at 0 with length 4, at 5 with
        // length 5, and from 11 on, where npos as the length takes the rest.
        item = item->MergedChild(std::wstring_view(path).substr(start, dot == std::wstring::npos ? dot : dot - start));
        if (dot == std::wstring::npos)
            return item->HasValue() || !stopWhenBarren ? item : nullptr;
        // Below a merged child without value or children only its prototype
        // could contribute.
        if (stopWhenBarren && !item->HasValue() && item->Children().empty() &&
            m_store->FindItem(item->Type()) == nullptr)
            return nullptr;
        start = dot + 1;
    }
}

CPropItem* CPropItem::GetChildAtPath(const std::wstring& path)
{
    return WalkPath(path, false);
}

CPropItem* CPropItem::FindValueAtPath(const std::wstring& path)
{
    return WalkPath(path, true);
}

} // namespace sl
