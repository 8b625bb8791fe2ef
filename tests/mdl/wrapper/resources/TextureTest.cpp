/*
 * Checks textures as objects that stand for database elements: how they are named, linked to
 * images, given a gamma, copied and removed. The tests change a texture through its own methods
 * and then read the element by name to see what reached the database. Signals and the transaction
 * time stamp show whether a call changed something or was skipped. Ownership is tested by letting
 * textures go out of scope in a set order.
 */
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

using namespace Zelk::IRay;
using mi::base::Handle;

class TextureTest : public VornikTest::SuiteRuntimeTest<TextureTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        context = runtime->context();
        runtime->log->clear();
    }

    // Looks the element up by name and gives a null handle if there is none, so the result serves
    // both as an existence check and for reading the element.
    Handle<const mi::neuraylib::ITexture> element(const std::string& name) const
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        return Handle<const mi::neuraylib::ITexture>(transaction->access<mi::neuraylib::ITexture>(name.c_str()));
    }

    IRayContext* context = nullptr;
};

TEST_F(TextureTest, NamesImagesAndSignals)
{
    const auto plain = Texture::create(context);
    // Without an image the name is built from two numbers. With one, the image's name comes before
    // them, as in "texture_tex_image_" and the numbers.
    EXPECT_TRUE(std::regex_match(plain->getDBName(), std::regex("texture_[0-9]+_[0-9]+")));
    EXPECT_FALSE(plain->getImage());
    EXPECT_TRUE(element(plain->getDBName()));

    // The null pointer is given its type, because a bare nullptr could also be turned into the
    // name taken by another overload.
    EXPECT_FALSE(Texture::create(context, std::shared_ptr<Image>()));
    const auto image = std::make_shared<Image>(context, "tex_image");
    const auto texture = Texture::create(context, image);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(std::regex_match(texture->getDBName(), std::regex("texture_tex_image_[0-9]+_[0-9]+")));
    EXPECT_EQ(texture->getImage(), image);
    EXPECT_STREQ(element(texture->getDBName())->get_image(), "tex_image");

    int about = 0;
    int changed = 0;
    QObject::connect(texture.get(), &Texture::signalImageAboutToChanged, [&about] { ++about; });
    QObject::connect(texture.get(), &Texture::signalImageChanged, [&changed] { ++changed; });
    // setImage returns nothing on success and a text on failure. Setting the current image counts
    // as success, but like the refused null image it sends no signal.
    EXPECT_EQ(texture->setImage(image), std::nullopt) << "the image it shows: nothing changes";
    EXPECT_EQ(texture->setImage(nullptr), "no image was given");
    EXPECT_EQ(about, 0);
    const auto other = std::make_shared<Image>(context, "tex_image_2");
    EXPECT_EQ(texture->setImage(other), std::nullopt);
    EXPECT_EQ(about, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_STREQ(element(texture->getDBName())->get_image(), "tex_image_2");
}

TEST_F(TextureTest, GammaModes)
{
    const auto texture = Texture::create(context);
    struct Case { int mode; bool result; float gamma; };
    // The order of the cases matters: 3 and -1 are refused and leave the gamma as it was, which is
    // 0.0 because mode 0 was set just before.
    const Case cases[] = {{1, true, 2.2f}, {2, true, 1.0f}, {0, true, 0.0f}, {3, false, 0.0f}, {-1, false, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(texture->setGammaMode(c.mode), c.result) << c.mode;
        EXPECT_FLOAT_EQ(texture->getGamma(), c.gamma) << c.mode;
    }
    ASSERT_TRUE(texture->setGamma(1.8f));
    // Setting the value the texture already has succeeds without touching the database, so the
    // time stamp stays the same.
    const auto stamp = context->getTransactionTimeStamp();
    EXPECT_TRUE(texture->setGamma(1.8f));
    EXPECT_EQ(context->getTransactionTimeStamp(), stamp);
}

TEST_F(TextureTest, AdoptionCloneAndRemoval)
{
    const auto image = std::make_shared<Image>(context, "tex_clone_image");
    std::string ownedName;
    {
        // The owner created this element and takes it along when the block ends, while a texture
        // made from the existing name just uses it.
        const auto owner = Texture::create(context, image);
        ownedName = owner->getDBName();
        ASSERT_TRUE(owner->setGamma(2.2f));
        {
            // Adopts: the element stays when the adopter goes.
            const auto adopter = Texture::create(context, ownedName);
            ASSERT_TRUE(adopter->getImage());
            EXPECT_EQ(adopter->getImage()->getDBName(), "tex_clone_image");
            EXPECT_FLOAT_EQ(adopter->getGamma(), 2.2f);
        }
        EXPECT_TRUE(element(ownedName));

        // The clone gets its own element, named after the original with a suffix, but shares the
        // same image object and takes over the gamma.
        const auto copy = owner->clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getDBName().rfind(ownedName + "_", 0), 0u);
        EXPECT_EQ(copy->getImage(), image);
        EXPECT_FLOAT_EQ(copy->getGamma(), 2.2f);
    }
    EXPECT_FALSE(element(ownedName));

    // A name that exists without an image is not overwritten; operations still reach it.
    const auto first = Texture::create(context, "tex_bare");
    const auto second = Texture::create(context, "tex_bare");
    EXPECT_FALSE(runtime->log->texts().empty());
    // Both objects work on the one element with this name, so the gamma set through the second is
    // read back through the first.
    EXPECT_TRUE(second->setGamma(1.0f));
    EXPECT_FLOAT_EQ(first->getGamma(), 1.0f);
}
