#include "platform/controls/OwnedWidget.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(OwnedWidget, FreedWithItsHolderOrByItsParentFirst)
{
    // Placed on a page, freed with its holder: the page keeps nothing of it.
    QWidget page;
    QPointer<QLabel> watched;
    {
        ctl::TOwnedWidget<QLabel> label(new QLabel);
        label->setParent(&page);
        watched = label.get();
    }
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(page.children().isEmpty());

    // The page goes first: the holder sees it gone and frees nothing twice.
    auto other = std::make_unique<QWidget>();
    ctl::TOwnedWidget<QLabel> label(new QLabel);
    label->setParent(other.get());
    other.reset();
    EXPECT_EQ(label.get(), nullptr);
}
