#include "AudioLibrary.h"
#include "BrowserFixture.h"
#include "StateFile.h"
#include "StateSnapshot.h"

// A start that read library.json leaves a snapshot once the window has painted; the next start
// lists and searches the same sounds from it, its search using the index tables it brought.
TEST_F(BrowserFixture, ALibraryReadFromJsonLeavesASnapshotTheNextStartUses)
{
    const QString store = dir.path() + QStringLiteral("/library.json");
    AudioState state;
    for (int i = 0; i < 40; ++i) {
        state.items.append(Sound{QStringLiteral("S-%1").arg(i), QStringLiteral("雨声_Take %1").arg(i),
                                 dir.path() + QStringLiteral("/sounds/%1.wav").arg(i), QStringLiteral("下载"),
                                 catalog.categories.value(i % 2).name, {}, {}});
    }
    state.items[7].name = QStringLiteral("Door Slam");
    ASSERT_FALSE(StateFile::write(store, state).has_value());

    launch();
    ASSERT_FALSE(controller->library().startedFromSnapshot());
    const QString snapshot = StateSnapshot::pathFor(store);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(snapshot); }, 30000));
    controller->library().waitForSnapshot();
    const QStringList listed = filteredIds();
    type(QStringLiteral("door"));
    const QStringList found = filteredIds();
    ASSERT_EQ(found, QStringList{QStringLiteral("S-7")});

    launch();
    EXPECT_TRUE(controller->library().startedFromSnapshot());
    EXPECT_EQ(filteredIds(), listed);
    type(QStringLiteral("door"));
    EXPECT_EQ(filteredIds(), found);
}
