/*
 * Reads and edits a tree of named nodes in which a node is a text value, a URL value or a group
 * holding a further tree. The controller's single-value calls match a direct child by its whole
 * key, while the path-based calls and the settings view walk nested groups through lookup and
 * createAtPath. Edits that start here go through runEdit to the data modifier, and the helpers
 * receive its context so that their changes join that edit. The settings view keeps a cursor and a
 * stack of entered groups, so its begin and end calls have to be paired.
 */
#include "control/qlm/controllers/elements/TreeController.h"

#include "core/components/ComponentsTable.h"
#include "core/settings/ISettings.h"
#include "core/text/StringSplit.h"
#include "data/modification/DataModifierAsync.h"

#include <QUrl>

#include <functional>

namespace Zelk::QLMDataControl {

using QLMData::Content::Tree;
using QLMData::Content::TreeList;
using QLMData::Content::TreeNode;
using QLMData::Content::TreeValueStr;
using QLMData::Content::TreeValueUrl;
using TreeBox = Data::DataPointerBox<Tree>;
using Context = Data::ModificationContext;

namespace {

// The value getters return references, so a miss needs a string that outlives the call; a
// temporary would leave the caller with a dangling reference.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

// Takes the first match in child order, so a later sibling of the same name is not reached by
// name. Children that are not tree nodes are passed over.
TreeNode* firstChildNamed(const Tree& tree, const std::string& name)
{
    for (Data::BaseObject* child : tree) {
        auto* node = dynamic_cast<TreeNode*>(child);
        if (node && node->name.value() == name)
            return node;
    }
    return nullptr;
}

std::vector<std::string> splitKey(const QString& key)
{
    return Core::splitString(key.toStdString(), '/', false);
}

// The node at path below tree: every part but the last names a group.
TreeNode* lookup(Tree& tree, const std::vector<std::string>& parts)
{
    // An empty path finds nothing; this test also protects parts.back() below, which is undefined
    // on an empty vector.
    if (parts.empty())
        return nullptr;
    Tree* level = &tree;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // A part that is missing or names a value ends the search, because only groups can be
        // entered. For "a/b/c", a and b must be groups, while c may be either kind.
        auto* group = dynamic_cast<TreeList*>(firstChildNamed(*level, parts[i]));
        if (!group)
            return nullptr;
        level = &group->tree;
    }
    return firstChildNamed(*level, parts.back());
}

// With a context the addition is recorded in the running edit. A null context is for building a
// group that is not yet in the tree, as buildGroup does.
void append(Tree& level, TreeNode* node, Context* context)
{
    if (context)
        level.pushBack(*context, node);
    else
        level.pushBackWithoutHistory(node);
}

TreeList* newGroup(const std::string& name)
{
    auto* group = new TreeList;
    group->name.setValueWithoutHistory(name);
    return group;
}

// Enters or makes the groups of every name but the last, then appends node under the last
// name, even beside a child of that name.
void createAtPath(Tree& tree, const std::vector<std::string>& names, TreeNode* node, Context* context)
{
    // The function takes ownership of node. Without names there is no place to put it, so it is
    // deleted here and the caller must not use it afterwards.
    if (names.empty()) {
        delete node;
        return;
    }
    Tree* level = &tree;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto* group = dynamic_cast<TreeList*>(firstChildNamed(*level, names[i]));
        // With names a, b, c and only a present, the loop enters a, appends a new b inside it and
        // moves on; node is then appended to b under the name c.
        if (!group) {
            group = newGroup(names[i]);
            append(*level, group, context);
        }
        level = &group->tree;
    }
    // The name is set before the node joins the level, so only the append needs a history entry.
    // Any name given earlier is overwritten, which is why callers create groups with an empty one.
    node->name.setValueWithoutHistory(names.back());
    append(*level, node, context);
}

// A QUrl becomes a URL node; any other type is stored as its toString() text, so a number read
// back later arrives as a string.
TreeNode* makeValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QUrl) {
        auto* node = new TreeValueUrl;
        node->value.setValueWithoutHistory(value.toUrl().toString().toStdString());
        return node;
    }
    auto* node = new TreeValueStr;
    node->value.setValueWithoutHistory(value.toString().toStdString());
    return node;
}

// A null node or a group gives an invalid QVariant, since the casts of a null pointer simply fail.
QVariant readValue(const TreeNode* node)
{
    if (const auto* text = dynamic_cast<const TreeValueStr*>(node))
        return QString::fromStdString(text->value.value());
    if (const auto* url = dynamic_cast<const TreeValueUrl*>(node))
        return QUrl(QString::fromStdString(url->value.value()), QUrl::TolerantMode);
    return QVariant();
}

// Accepts null and answers false, which lets value() and contains() pass on a lookup result
// without testing it.
bool isValue(const TreeNode* node)
{
    return dynamic_cast<const TreeValueStr*>(node) || dynamic_cast<const TreeValueUrl*>(node);
}

void collectValues(const Tree& tree, const QString& prefix, QMap<QString, QVariant>& values)
{
    for (Data::BaseObject* child : tree) {
        const auto* node = dynamic_cast<const TreeNode*>(child);
        if (!node)
            continue;
        // Keys are paths relative to the starting tree: value b in group a becomes "a/b", and a
        // top-level value has no leading slash. A group without values below it leaves no entry.
        const QString key = (prefix.isEmpty() ? QString() : prefix + u'/') + QString::fromStdString(node->name.value());
        if (isValue(node))
            values.insert(key, readValue(node));
        else if (const auto* group = dynamic_cast<const TreeList*>(node))
            collectValues(group->tree, key, values);
    }
}

// True means only that a modifier was found and given the change; the change's own result is not
// passed back. Callers capture locals by reference and read them right afterwards, so the change
// must have finished when modify returns.
bool runEdit(const char* text, const std::function<bool(Context&)>& change)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return false;
    modifier->modify(change, QObject::tr(text), QString());
    return true;
}

// A settings view over one group of a tree; every change is an undoable edit.
class TreeSettings : public Core::ISettings
{
public:
    explicit TreeSettings(const TreeBox& root)
        : root(root)
        , current(root)
    {
        stack.reserve(8);
        stack.push_back(root);
    }

    void beginGroup(const QString& prefix) override
    {
        for (const std::string& part : splitKey(prefix))
            enter(part);
        // One entry is pushed per call, however many parts the prefix has: "a/b" enters two
        // groups, and a single endGroup leaves both. The top of the stack then equals current
        // again.
        stack.push_back(current);
    }

    // Enters the named group of the current one, creating it when missing.
    void enter(const std::string& name)
    {
        if (!current)
            return;
        if (auto* group = dynamic_cast<TreeList*>(firstChildNamed(*current, name))) {
            current = TreeBox(&group->tree);
            return;
        }
        // An empty name can match an existing child above, but no group is created for one.
        if (name.empty())
            return;
        TreeList* created = nullptr;
        const TreeBox level = current;
        runEdit("Create Group", [&](Context& context) {
            if (!level)
                return false;
            created = newGroup(std::string());
            createAtPath(*level, splitKey(QString::fromStdString(name)), created, &context);
            return true;
        });
        if (created)
            current = TreeBox(&created->tree);
    }

    void endGroup() override
    {
        // The bottom entry is the view's own root and is never popped, so surplus calls change
        // nothing.
        if (stack.size() <= 1)
            return;
        stack.pop_back();
        current = stack.back();
    }

    QString group() const override { return QString(); }

    int beginReadArray(const QString& prefix) override
    {
        // Entering the array creates its group when missing, so even a read can add to the tree.
        beginGroup(prefix);
        readingArray = true;
        if (!current)
            return 0;
        const auto* size = dynamic_cast<const TreeValueStr*>(firstChildNamed(*current, "size"));
        if (!size)
            return 0;
        try {
            // stoi throws on text without a number or out of int range, and both count as an empty
            // array. "3" gives 3, "-2" gives 0 and "x" gives 0.
            const int count = std::stoi(size->value.value());
            return count < 0 ? 0 : count;
        } catch (const std::exception&) {
            return 0;
        }
    }

    void beginWriteArray(const QString&, int) override {}

    void endArray() override
    {
        // The flag is still set when no index was chosen, so only the array's group is on the
        // stack. Otherwise the last element's group lies above it and both have to be popped.
        if (readingArray) {
            readingArray = false;
            endGroup();
            return;
        }
        endGroup();
        endGroup();
    }

    void setArrayIndex(int i) override
    {
        // The first index after beginReadArray has no element to leave; later ones pop the
        // previous element first. Reading two elements takes the stack from root, array to root,
        // array, "1" and then root, array, "2".
        if (readingArray)
            readingArray = false;
        else
            endGroup();
        // Element groups are named from one, so index 0 is the group "1".
        enter(std::to_string(i + 1));
        stack.push_back(current);
    }

    QStringList allKeys() const override { return getValues().keys(); }

    QStringList childKeys() const override { return childNames(false); }
    QStringList childGroups() const override { return childNames(true); }

    void setValue(const QString& key, const QVariant& value) override
    {
        const TreeBox level = current;
        runEdit("Set Tree value", [&](Context& context) {
            const std::vector<std::string> parts = splitKey(key);
            if (parts.empty())
                return true; // nothing to set
            if (!level)
                return false;
            // An existing value keeps its node kind and only its text changes, so a QUrl written
            // to a text node is stored as text. A key that names a group is refused and the group
            // stays as it is.
            if (TreeNode* node = lookup(*level, parts)) {
                const std::string text =
                    value.typeId() == QMetaType::QUrl ? value.toUrl().toString().toStdString() : value.toString().toStdString();
                if (auto* str = dynamic_cast<TreeValueStr*>(node)) {
                    str->value.setValue(context, text);
                    return true;
                }
                if (auto* url = dynamic_cast<TreeValueUrl*>(node)) {
                    url->value.setValue(context, text);
                    return true;
                }
                return false;
            }
            createAtPath(*level, parts, makeValue(value), &context);
            return true;
        });
    }

    QVariant value(const QString& key, const QVariant& defaultValue) const override
    {
        const TreeNode* node = current ? lookup(*current, splitKey(key)) : nullptr;
        // A group or a missing node yields the default, while a stored empty text is returned as
        // it is.
        return isValue(node) ? readValue(node) : defaultValue;
    }

    void remove(const QString& key) override
    {
        const TreeBox level = current;
        runEdit("Remove Tree value", [&](Context& context) {
            // The lookup also finds groups, so a key naming a group removes that group. The node
            // is erased from the tree that directly holds it, which for a nested key is not the
            // current level.
            TreeNode* node = level ? lookup(*level, splitKey(key)) : nullptr;
            auto* parent = node ? dynamic_cast<Tree*>(node->parent()) : nullptr;
            return parent && parent->erase(context, node);
        });
    }

    bool contains(const QString& key) const override
    {
        return current && isValue(lookup(*current, splitKey(key)));
    }

    void sync() override {}

    QMap<QString, QVariant> getValues() const override
    {
        QMap<QString, QVariant> values;
        // A tree outside the data tree reports no values, and allKeys() is then empty too.
        if (current && current->isInDataTree())
            collectValues(*current, QString(), values);
        return values;
    }

    void setValues(const QMap<QString, QVariant>& values) override
    {
        // Each entry is an edit of its own, unlike the controller's setValues, which replaces a
        // whole group within one edit.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            setValue(it.key(), it.value());
    }

private:
    QStringList childNames(bool groups) const
    {
        QStringList names;
        if (!current)
            return names;
        for (Data::BaseObject* child : *current) {
            const auto* node = dynamic_cast<const TreeNode*>(child);
            if (node && (dynamic_cast<const TreeList*>(node) != nullptr) == groups)
                names.append(QString::fromStdString(node->name.value()));
        }
        return names;
    }

    TreeBox root;
    // The level that keys are resolved against. It may be empty, so it is tested before each use.
    TreeBox current;
    std::vector<TreeBox> stack;
    // Set from beginReadArray until the first setArrayIndex or the endArray; it tells whether an
    // element's group is on the stack.
    bool readingArray = false;
};

// A detached group holding the settings' values, keys split into nested groups.
TreeList* buildGroup(const QMap<QString, QVariant>& values, bool keepEmpty)
{
    auto* group = newGroup(std::string());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const std::vector<std::string> parts = splitKey(it.key());
        if (parts.empty())
            continue;
        // Blank text is dropped unless keepEmpty is set, but a URL entry is kept even when blank.
        if (it.value().typeId() != QMetaType::QUrl && it.value().toString().isEmpty() && !keepEmpty)
            continue;
        createAtPath(group->tree, parts, makeValue(it.value()), nullptr);
    }
    return group;
}

bool replaceGroup(Tree& tree, const QSharedPointer<Core::ISettings>& settings, Context& context, const TreePath& path,
                  bool keepEmpty)
{
    TreeList* built = buildGroup(settings ? settings->getValues() : QMap<QString, QVariant>(), keepEmpty);
    if (path.empty()) {
        tree.clear(context);
    } else if (TreeNode* old = lookup(tree, path)) {
        // The old node has to go first, because createAtPath appends beside a child of the same
        // name and lookups would go on finding the old one. The new group lands at the end of its
        // level, not in the old position.
        if (auto* parent = dynamic_cast<Tree*>(old->parent()))
            parent->erase(context, old);
    }
    createAtPath(tree, path, built, &context);
    return true;
}

// The key is not split, so "a/b" means a direct child with that very name. A child of the other
// kind, or a group, is left untouched and the change answers false.
void setValueOfKind(const TreeBox& tree, const std::string& key, const std::string& value, bool url)
{
    runEdit("Write new Tree value", [&](Context& context) {
        if (!tree)
            return false;
        if (TreeNode* node = firstChildNamed(*tree, key)) {
            if (auto* str = dynamic_cast<TreeValueStr*>(node); str && !url) {
                str->value.setValue(context, value);
                return true;
            }
            if (auto* link = dynamic_cast<TreeValueUrl*>(node); link && url) {
                link->value.setValue(context, value);
                return true;
            }
            return false;
        }
        TreeNode* created = url ? static_cast<TreeNode*>(new TreeValueUrl) : new TreeValueStr;
        if (url)
            static_cast<TreeValueUrl*>(created)->value.setValueWithoutHistory(value);
        else
            static_cast<TreeValueStr*>(created)->value.setValueWithoutHistory(value);
        created->name.setValueWithoutHistory(key);
        tree->pushBack(context, created);
        return true;
    });
}

} // namespace

TreeController::TreeController(const TreeBox& tree)
    : tree(tree)
{
}

const std::string& TreeController::getValueStr(const std::string& key) const
{
    if (!tree)
        return emptyText();
    const auto* value = dynamic_cast<const TreeValueStr*>(firstChildNamed(*tree, key));
    return value ? value->value.value() : emptyText();
}

const std::string& TreeController::getValueUrl(const std::string& key) const
{
    if (!tree)
        return emptyText();
    const auto* value = dynamic_cast<const TreeValueUrl*>(firstChildNamed(*tree, key));
    return value ? value->value.value() : emptyText();
}

void TreeController::setValueStr(const std::string& key, const std::string& value)
{
    setValueOfKind(tree, key, value, false);
}

void TreeController::setValueUrl(const std::string& key, const std::string& value)
{
    setValueOfKind(tree, key, value, true);
}

QSharedPointer<Core::ISettings> TreeController::getValues(const TreePath& path) const
{
    if (path.empty() || !tree)
        return QSharedPointer<Core::ISettings>(new TreeSettings(tree));
    // The view works on the live group, not on a copy, so writes through it edit this tree.
    if (auto* group = dynamic_cast<TreeList*>(lookup(*tree, path)))
        return QSharedPointer<Core::ISettings>(new TreeSettings(TreeBox(&group->tree)));
    TreeList* created = nullptr;
    const TreeBox target = tree;
    runEdit("Create Group", [&](Context& context) {
        if (!target)
            return false;
        created = newGroup(std::string());
        createAtPath(*target, path, created, &context);
        return true;
    });
    // If the group could not be created the view gets an empty box: reads then give defaults and
    // writes do nothing.
    return QSharedPointer<Core::ISettings>(new TreeSettings(created ? TreeBox(&created->tree) : TreeBox()));
}

void TreeController::setValues(const QSharedPointer<Core::ISettings>& settings, const TreePath& path, bool keepEmpty)
{
    const TreeBox target = tree;
    runEdit("Write new Tree values", [&](Context& context) {
        return target && replaceGroup(*target, settings, context, path, keepEmpty);
    });
}

// Runs inside the caller's edit by using its context, so the replacement belongs to that edit and
// no separate one is started.
void TreeController::setValues(const QSharedPointer<Core::ISettings>& settings, Context& context, const TreePath& path,
                               bool keepEmpty)
{
    if (tree)
        replaceGroup(*tree, settings, context, path, keepEmpty);
}

bool TreeController::hasValues(const TreePath& path) const
{
    if (!tree)
        return false;
    if (path.empty())
        return !tree->empty();
    const TreeNode* node = lookup(*tree, path);
    if (!node)
        return false;
    // A group counts as soon as it has any child, even an empty subgroup; a value node counts even
    // when its text is empty.
    if (const auto* group = dynamic_cast<const TreeList*>(node))
        return !group->tree.empty();
    return true;
}

} // namespace Zelk::QLMDataControl
