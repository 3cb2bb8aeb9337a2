// The operation journal on its own: what it keeps before each kind of change,
// how it puts everything back (newest first, also when cut short and run
// again), a torn last entry, and what the next start does with what a killed
// installer or uninstaller left.

#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/generated_files.h"
#include "modscript/journal.h"
#include "modscript/mod_files.h"
#include "platform/files.h"
#include "testkit/recording_presenter.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using modscript::Journal;
using modscript::OperationKind;

// A change by rename, the way the programs replace files (the journal was told
// "replace", not "write in place").
void Replace(const std::string& path, const std::string& content) {
    platform::write_file_atomic(path, content);
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        fs::create_directories(G() + "data/trucks");
        WriteFile(G() + "data/trucks/truck01.dds", "stock truck");
        WriteFile(G() + "data/trucks.ini", "[Trucks]\r\nStock=1\r\n");
        WriteFile(G() + "data/old/a.txt", "old a");
        WriteFile(G() + "data/old/deep/b.txt", "old b");
        WriteFile(G() + "readme.txt", "stock readme");
    }
    std::string G() const { return box.game(); }
    std::string J() const { return box.manager() + "installed/journal/"; }
    std::string Log() const { return J() + "operation.log"; }

    // Every kind of change a script makes, each journaled first.
    void ChangeEverything(Journal& journal) {
        journal.BeforeReplace(G() + "data/trucks/truck01.dds");
        ASSERT_TRUE(platform::copy_file_atomic(G() + "readme.txt", G() + "data/trucks/truck01.dds",
                                               platform::Durability::Unsynced));
        journal.BeforeCreateFolder(G() + "data/new/deeper");
        fs::create_directories(G() + "data/new/deeper");
        journal.BeforeReplace(G() + "data/new/deeper/c.txt");
        WriteFile(G() + "data/new/deeper/c.txt", "mod c");
        journal.BeforeReplace(G() + "readme.txt");
        fs::remove(G() + "readme.txt");
        journal.BeforeRemoveTree(G() + "data/old");
        fs::remove_all(G() + "data/old");
        journal.BeforeInPlaceWrite(G() + "data/trucks.ini");
        std::ofstream(G() + "data/trucks.ini", std::ios::app) << "Mod=1\r\n";
        // A second change of one file: the first keeps what was there before.
        journal.BeforeReplace(G() + "data/trucks/truck01.dds");
        Replace(G() + "data/trucks/truck01.dds", "second");
        // A copy killed before its rename leaves its temporary file.
        journal.BeforeReplace(G() + "data/x.dds");
        WriteFile(G() + "data/.x.dds.dlncopy-Ab12Cd", "half");
    }

    Sandbox box;
    RecordingPresenter presenter;
};

TEST_F(JournalTest, RollBackPutsEveryChangeBackAndRemovesItself) {
    const Tree before = Snapshot(G());
    Journal journal(OperationKind::Install, "TestMod", "Test Mod");
    ChangeEverything(journal);
    ASSERT_NE(Snapshot(G()), before);
    ASSERT_TRUE(Exists(Log()));
    journal.RollBack();
    EXPECT_EQ(Snapshot(G()), before);
    EXPECT_FALSE(Exists(J()));
    EXPECT_FALSE(journal.Open());
}

TEST_F(JournalTest, KeptFilesSurviveChangesAndWritesInPlace) {
    Journal journal(OperationKind::Install, "TestMod", "Test Mod");
    // Planned first (kept as a link), then written in place: the kept bytes stay.
    journal.Plan({G() + "data/trucks.ini", G() + "data/planned/new.txt"});
    journal.BeforeInPlaceWrite(G() + "data/trucks.ini");
    std::ofstream(G() + "data/trucks.ini", std::ios::app) << "Mod=1\r\n";
    // Planned absent: its missing folder goes too.
    fs::create_directories(G() + "data/planned");
    WriteFile(G() + "data/planned/new.txt", "new");
    journal.RollBack();
    EXPECT_EQ(ReadFile(G() + "data/trucks.ini"), "[Trucks]\r\nStock=1\r\n");
    EXPECT_FALSE(Exists(G() + "data/planned"));
}

TEST_F(JournalTest, FinishedOperationLeavesNothingBehind) {
    Journal journal(OperationKind::Install, "TestMod", "Test Mod");
    journal.BeforeReplace(G() + "readme.txt");
    Replace(G() + "readme.txt", "mod readme");
    journal.Commit();
    journal.Finish();
    EXPECT_FALSE(Exists(J()));
    EXPECT_EQ(ReadFile(G() + "readme.txt"), "mod readme");
    EXPECT_FALSE(modscript::FinishInterruptedOperation());
    EXPECT_TRUE(presenter.boxes.empty());
}

// What a killed program leaves: the journal on disk, the object never ended.
// Copies the journal folder aside so a test can bring it back.
void Leave(Journal& journal, const std::string& folder, const std::string& aside) {
    fs::copy(folder, aside, fs::copy_options::recursive);
    journal.Finish(); // removes it; the copy stands for what the killed program left
    fs::copy(aside, folder, fs::copy_options::recursive);
}

TEST_F(JournalTest, NextStartUndoesAKilledInstallOnceAndTellsThePlayer) {
    const Tree before = Snapshot(G());
    {
        Journal journal(OperationKind::Install, "TestMod", "Test Mod");
        ChangeEverything(journal);
        Leave(journal, J(), box.root() + "/aside");
    }
    EXPECT_TRUE(modscript::FinishInterruptedOperation());
    EXPECT_EQ(Snapshot(G()), before);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, Format(GetMessageString(85), {"Test Mod"}));
    // Told once: the next start finds nothing.
    EXPECT_FALSE(modscript::FinishInterruptedOperation());
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

TEST_F(JournalTest, RollBackCutShortAndRunAgainEndsTheSame) {
    const Tree before = Snapshot(G());
    const std::string aside = box.root() + "/aside";
    {
        Journal journal(OperationKind::Install, "TestMod", "Test Mod");
        ChangeEverything(journal);
        Leave(journal, J(), aside);
    }
    // The first rollback gets all the way through, then "dies" before its
    // journal goes: the journal comes back, and the next start runs it again.
    EXPECT_TRUE(modscript::FinishInterruptedOperation());
    fs::copy(aside, J(), fs::copy_options::recursive);
    EXPECT_TRUE(modscript::FinishInterruptedOperation());
    EXPECT_EQ(Snapshot(G()), before);
}

TEST_F(JournalTest, TornLastEntryIsIgnored) {
    const Tree before = Snapshot(G());
    {
        Journal journal(OperationKind::Install, "TestMod", "Test Mod");
        journal.BeforeReplace(G() + "readme.txt");
        Replace(G() + "readme.txt", "mod readme");
        Leave(journal, J(), box.root() + "/aside");
    }
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    const std::string log = ReadFile(Log());
    const std::vector<Case> cases = {
        {"cut inside the frame", [](std::string s) { return s + std::string("\x30\0\0", 3); }},
        {"cut inside the entry",
         [](std::string s) { return s + std::string("\x30\0\0\0\1\2\3\4N/x", 11); }},
        {"bad checksum",
         [](std::string s) {
             std::string bad = s.substr(0, 8) + "Xgarbage";
             bad[0] = 8;
             return s + bad;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy(box.root() + "/aside", J(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Replace(G() + "readme.txt", "mod readme");
        WriteFile(Log(), c.damage(log));
        EXPECT_TRUE(modscript::FinishInterruptedOperation());
        EXPECT_EQ(Snapshot(G()), before);
        EXPECT_FALSE(Exists(J()));
    }
    // A journal torn inside its first entry: nothing had been changed yet.
    fs::create_directories(J());
    WriteFile(Log(), std::string("\x40\0\0\0", 4));
    presenter.boxes.clear();
    EXPECT_FALSE(modscript::FinishInterruptedOperation());
    EXPECT_FALSE(Exists(J()));
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(JournalTest, WhatTheNextStartDoesWithWhatWasLeft) {
    struct Case {
        const char* what;
        OperationKind kind;
        bool committed;
        bool record_written;
        bool undone; // the game file comes back
        int message; // 0: nothing told
    };
    const std::vector<Case> cases = {
        {"install before its commit", OperationKind::Install, false, false, true, 85},
        {"install committed, record missing", OperationKind::Install, true, false, true, 85},
        {"install with its record", OperationKind::Install, true, true, false, 0},
        {"removal before its commit", OperationKind::Removal, false, false, true, 86},
        {"removal after its commit", OperationKind::Removal, true, false, false, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.boxes.clear();
        WriteFile(G() + "readme.txt", "stock readme");
        const std::string record = modscript::ModFiles("TestMod").Record();
        if (c.kind == OperationKind::Removal) {
            WriteRecord(box, ModSpec{});
        }
        {
            Journal journal(c.kind, "TestMod", "Test Mod");
            journal.BeforeReplace(G() + "readme.txt");
            Replace(G() + "readme.txt", "changed");
            if (c.committed) {
                journal.Commit();
            }
            if (c.record_written) {
                WriteRecord(box, ModSpec{});
            }
            Leave(journal, J(), box.root() + "/aside-" + std::to_string(&c - cases.data()));
        }
        EXPECT_EQ(modscript::FinishInterruptedOperation(), c.message != 0);
        EXPECT_EQ(ReadFile(G() + "readme.txt"), c.undone ? "stock readme" : "changed");
        EXPECT_FALSE(Exists(J()));
        if (c.message == 0) {
            EXPECT_TRUE(presenter.boxes.empty());
        } else {
            ASSERT_EQ(presenter.boxes.size(), 1u);
            EXPECT_EQ(presenter.boxes[0].text, Format(c.message == 85   ? GetMessageString(85)
                                                      : c.message == 86 ? GetMessageString(86)
                                                                        : GetMessageString(87),
                                                      {"Test Mod"}));
        }
        // A removal completed after its commit deletes the record; one undone keeps it.
        if (c.kind == OperationKind::Removal) {
            EXPECT_EQ(Exists(record), !c.committed);
        }
        fs::remove(record);
    }
}

TEST_F(JournalTest, AnUnfinishedJournalBlocksTheNextOperation) {
    {
        Journal journal(OperationKind::Install, "TestMod", "Test Mod");
        journal.BeforeReplace(G() + "readme.txt");
        Leave(journal, J(), box.root() + "/aside");
    }
    Journal next(OperationKind::Install, "Other", "Other");
    EXPECT_THROW(next.BeforeReplace(G() + "data/trucks.ini"), platform::FileError);
}

TEST(AtomicFiles, TemporaryNamesAreRecognised) {
    EXPECT_EQ(platform::temporary_pattern_for("/g/a.dds"), "/g/.a.dds.dlncopy-XXXXXX");
    EXPECT_TRUE(platform::is_temporary_of(".a.dds.dlncopy-Ab12Cd", "a.dds"));
    EXPECT_FALSE(platform::is_temporary_of(".a.dds.dlncopy-Ab12C", "a.dds"));
    EXPECT_FALSE(platform::is_temporary_of(".b.dds.dlncopy-Ab12Cd", "a.dds"));
}

} // namespace
} // namespace dln::test
