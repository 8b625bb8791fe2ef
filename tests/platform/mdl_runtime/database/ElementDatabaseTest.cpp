/*
 * Drives the database through its transactions and checks what becomes of stored elements at
 * commit, abort and removal, and which codes failing calls return. The fixture gives a test a
 * fresh database; its helper storeTexture puts a texture into committed state, and gammaOf reads
 * committed state back, both through a short transaction of their own. A test can therefore keep
 * its own transactions open and still compare them with what others would see. The gamma is the
 * mark by which the tests tell one texture, or one version of it, from another.
 */
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/resources/TextureElement.h"

#include <gtest/gtest.h>

using namespace mdlrt;
using mi::base::Handle;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // Creating an element of an unknown class name gives null, so the class is registered before
    // any test calls create with "Texture".
    DatabaseTest() : db(new ElementDatabase()) { registerTextureClass(*db); }

    // Stores a texture with the given gamma under `name` in its own committed transaction.
    void storeTexture(const char* name, float gamma)
    {
        Handle<nl::ITransaction> tx = db->createTransaction();
        Handle<nl::ITexture> texture(tx->create<nl::ITexture>("Texture"));
        texture->set_gamma(gamma);
        // A failing ASSERT returns from this helper alone; the test that called it runs on without
        // the texture.
        ASSERT_EQ(tx->store(texture.get(), name), 0);
        ASSERT_EQ(tx->commit(), 0);
    }
    // Answers -1 for a name that is not there. The tests store no negative gamma, and a texture
    // whose gamma was not set reads 0, so -1 stands for absence alone.
    float gammaOf(const char* name)
    {
        Handle<nl::ITransaction> tx = db->createTransaction();
        Handle<const nl::ITexture> texture(tx->access<nl::ITexture>(name));
        // The handle holds the texture beyond the end of the transaction, so the gamma can still
        // be read after this commit.
        tx->commit();
        return texture ? texture->get_gamma() : -1.0f;
    }

    Handle<ElementDatabase> db;
};

// Copying comes before removing, since afterwards "kept" is gone for this transaction, even though
// nothing is committed yet.
TEST_F(DatabaseTest, AbortUndoesStoresEditsRemovesAndCopies)
{
    storeTexture("kept", 1.0f);
    Handle<nl::ITransaction> tx = db->createTransaction();
    Handle<nl::ITexture> fresh(tx->create<nl::ITexture>("Texture"));
    EXPECT_EQ(tx->store(fresh.get(), "fresh"), 0);
    Handle<nl::ITexture> edited(tx->edit<nl::ITexture>("kept"));
    edited->set_gamma(2.2f);
    EXPECT_EQ(tx->copy("kept", "copied"), 0);
    EXPECT_EQ(tx->remove("kept"), 0);
    EXPECT_EQ(tx->access("kept"), nullptr);
    tx->abort();
    EXPECT_FALSE(tx->is_open());

    // Reading 1.0 takes two undone steps: the removal, or the result would be -1, and the edit, or
    // it would be 2.2.
    EXPECT_FLOAT_EQ(gammaOf("kept"), 1.0f);
    EXPECT_FLOAT_EQ(gammaOf("fresh"), -1.0f);
    EXPECT_FLOAT_EQ(gammaOf("copied"), -1.0f);
    // An element belongs to the transaction that created it, even after that one aborted.
    Handle<nl::ITransaction> again = db->createTransaction();
    EXPECT_EQ(again->store(fresh.get(), "fresh"), -7); // created in the other transaction
    again->abort();
}

// The element mixin is found behind every element, at its place in each new object once the
// class is known, and never behind interfaces that are no elements, asked before or after.
TEST_F(DatabaseTest, ElementMixinIsFoundOnlyBehindElements)
{
    Handle<nl::ITransaction> tx = db->createTransaction();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(asElement(tx.get()), nullptr);
        Handle<nl::ITexture> texture(tx->create<nl::ITexture>("Texture"));
        const mi::base::IInterface* element = texture.get();
        ASSERT_NE(asElement(element), nullptr);
        // The language's own cast gives the reference answer: asElement has to arrive at the same
        // address from a plain interface pointer.
        EXPECT_EQ(asElement(element), dynamic_cast<const DbElement*>(element));
        EXPECT_NE(asElement(element)->creatorTransaction, 0u);
        EXPECT_EQ(asElement(static_cast<mi::base::IInterface*>(db.get())), nullptr);
    }
    tx->abort();
}

TEST_F(DatabaseTest, ChangesAreVisibleToOthersOnlyAfterCommit)
{
    Handle<nl::ITransaction> writer = db->createTransaction();
    Handle<nl::ITransaction> reader = db->createTransaction();
    Handle<nl::ITexture> texture(writer->create<nl::ITexture>("Texture"));
    ASSERT_EQ(writer->store(texture.get(), "t"), 0);
    // A successful access returns a reference the caller must release, which the temporary handle
    // does. Where null is expected, the raw pointer is compared, as there is nothing to release.
    EXPECT_NE(Handle<const mi::base::IInterface>(writer->access("t")).get(), nullptr);
    EXPECT_EQ(reader->access("t"), nullptr);
    EXPECT_EQ(writer->commit(), 0);
    // The reader was opened before the writer committed and finds the texture all the same: what
    // it sees follows the commits, not a snapshot from its own start.
    EXPECT_NE(Handle<const mi::base::IInterface>(reader->access("t")).get(), nullptr);
    EXPECT_EQ(reader->get_element_type("t"), nl::ELEMENT_TYPE_TEXTURE);
    EXPECT_EQ(reader->get_element_type("none"), 0);
    reader->commit();
}

TEST_F(DatabaseTest, EditWorksOnACopyThatReplacesTheElementAtCommit)
{
    storeTexture("t", 1.0f);
    Handle<nl::ITransaction> before = db->createTransaction();
    Handle<const nl::ITexture> old(before->access<nl::ITexture>("t"));
    Handle<nl::ITransaction> tx = db->createTransaction();
    // The temporary handle lets go of the edited copy at the end of this statement, before the
    // commit.
    Handle<nl::ITexture>(tx->edit<nl::ITexture>("t"))->set_gamma(2.2f);
    EXPECT_EQ(tx->commit(), 0);
    EXPECT_FLOAT_EQ(old->get_gamma(), 1.0f); // a live handle keeps the old element
    EXPECT_FLOAT_EQ(gammaOf("t"), 2.2f);
    before->commit();
}

TEST_F(DatabaseTest, StoredNamesAreNeverOverwritten)
{
    storeTexture("t", 1.0f);
    Handle<nl::ITransaction> tx = db->createTransaction();
    Handle<nl::ITexture> other(tx->create<nl::ITexture>("Texture"));
    EXPECT_EQ(tx->store(other.get(), "t"), -9);
    // Copying an element onto its own name is refused like any other taken name.
    EXPECT_EQ(tx->copy("t", "t"), -9);
    // After removal the name is free again, within the same transaction too.
    EXPECT_EQ(tx->remove("t"), 0);
    // The refused store above did not use the texture up: it can still be stored, whereas a second
    // store after a successful one gives -6.
    EXPECT_EQ(tx->store(other.get(), "t"), 0);
    EXPECT_EQ(tx->commit(), 0);
    // Gamma 0 is that of the new texture, which nobody set; the removed one had 1.0.
    EXPECT_FLOAT_EQ(gammaOf("t"), 0.0f);

    // Two transactions storing one new name: the second commit keeps nothing.
    Handle<nl::ITransaction> first = db->createTransaction();
    Handle<nl::ITransaction> second = db->createTransaction();
    Handle<nl::ITexture> a(first->create<nl::ITexture>("Texture"));
    Handle<nl::ITexture> b(second->create<nl::ITexture>("Texture"));
    a->set_gamma(1.0f);
    b->set_gamma(2.2f);
    // Both stores succeed because neither transaction sees the other's uncommitted element; the
    // clash comes to light at the second commit. That commit then drops "extra" too, though its
    // name was free.
    ASSERT_EQ(first->store(a.get(), "race"), 0);
    ASSERT_EQ(second->store(b.get(), "race"), 0);
    Handle<nl::ITexture> extra(second->create<nl::ITexture>("Texture"));
    ASSERT_EQ(second->store(extra.get(), "extra"), 0);
    EXPECT_EQ(first->commit(), 0);
    EXPECT_EQ(second->commit(), -1);
    EXPECT_FLOAT_EQ(gammaOf("race"), 1.0f);
    EXPECT_FLOAT_EQ(gammaOf("extra"), -1.0f);
}

TEST_F(DatabaseTest, ResultCodesOfStoreRemoveAndCopy)
{
    storeTexture("t", 1.0f);
    Handle<nl::ITransaction> tx = db->createTransaction();
    Handle<nl::ITexture> texture(tx->create<nl::ITexture>("Texture"));
    Handle<mi::IString> notAnElement; // any interface that is not ours
    EXPECT_EQ(tx->store(nullptr, "x"), -2);
    EXPECT_EQ(tx->store(texture.get(), nullptr), -2);
    // Level 1 lies above the global scope this transaction works in. The child scope of level 1 in
    // the next test accepts the same argument.
    EXPECT_EQ(tx->store(texture.get(), "x", 1), -5);
    EXPECT_EQ(tx->store(texture.get(), "x"), 0);
    EXPECT_EQ(tx->store(texture.get(), "y"), -6);
    EXPECT_EQ(tx->remove(nullptr), -2);
    EXPECT_EQ(tx->remove("none"), -1);
    EXPECT_EQ(tx->copy(nullptr, "z"), -2);
    EXPECT_EQ(tx->copy("none", "z"), -4);
    EXPECT_EQ(tx->copy("t", "z", 3), -5);
    EXPECT_EQ(tx->create("No_such_class"), nullptr);
    EXPECT_EQ(tx->commit(), 0);
    // While the transaction was open, storing this texture again gave -6; once it is closed, -3
    // takes precedence.
    EXPECT_EQ(tx->store(texture.get(), "w"), -3);
    EXPECT_EQ(tx->remove("x"), -3);
    EXPECT_EQ(tx->copy("t", "v"), -3);
    EXPECT_EQ(tx->commit(), -3);
}

TEST_F(DatabaseTest, ScopesSeeTheirParentsAndGoAway)
{
    Handle<nl::IScope> global(db->get_global_scope());
    EXPECT_EQ(db->create_scope(global.get(), 0, false), nullptr); // must be above the parent
    Handle<nl::IScope> child(db->create_scope(global.get(), 1, true));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->get_privacy_level(), 1u);
    storeTexture("shared", 1.0f);
    {
        Handle<nl::ITransaction> tx(child->create_transaction());
        EXPECT_NE(Handle<const mi::base::IInterface>(tx->access("shared")).get(), nullptr);
        Handle<nl::ITexture> local(tx->create<nl::ITexture>("Texture"));
        EXPECT_EQ(tx->store(local.get(), "local", 1), 0);
        // The access above found "shared" through the parent scope; with true as second argument,
        // removal looks no further than this scope.
        EXPECT_EQ(tx->remove("shared", true), -1); // not localized in this scope
        EXPECT_EQ(tx->commit(), 0);
    }
    EXPECT_FLOAT_EQ(gammaOf("local"), -1.0f); // the global scope does not see it
    // Copied into a string because the id is needed again once the scope has been removed.
    const std::string id = child->get_id();
    EXPECT_EQ(db->remove_scope(id.c_str()), 0);
    EXPECT_EQ(db->get_scope(id.c_str()), nullptr);
    EXPECT_EQ(db->remove_scope("0"), -1);
}

} // namespace
