// The column models under Qt's model tester while the editor's own
// operations set, insert, remove and change their rows: every notice a view
// gets must agree with what the model then answers.
#include "editor_fixture.h"

#include "editor/editor_column_model.h"
#include "support/temp_home.h"

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// The tester reports a fault as a warning in its own category; these are
// collected here for the test to fail on, everything else passes through.
QStringList *s_modelFaults = nullptr;
// The handler that was installed before collectModelFaults; messages from other categories are
// forwarded to it, and TearDown puts it back.
QtMessageHandler s_otherMessages = nullptr;

// Collects only while s_modelFaults points at a test's list and the category is exactly
// "qt.modeltest". Everything else, and everything after TearDown, goes to the previous handler.
void collectModelFaults(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_modelFaults && context.category && qstrcmp(context.category, "qt.modeltest") == 0)
        *s_modelFaults << message;
    else if (s_otherMessages)
        s_otherMessages(type, context, message);
}

class EditorColumnModelTest : public EditorFixture {
protected:
    // The handler goes in before the fixture's SetUp, so faults raised during setup are caught
    // too. On a fatal setup failure, no models are built, but TearDown still restores the handler.
    void SetUp() override
    {
        s_modelFaults = &m_faults;
        s_otherMessages = qInstallMessageHandler(collectModelFaults);
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        // One model and one tester per column. Warning mode makes a fault a logged message that
        // the handler collects, rather than an abort.
        for (int i = 0; i < EditorColumns::kColumnCount; ++i) {
            m_models.push_back(std::make_unique<EditorColumnModel>(col(i), m_chain));
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                m_models.back().get(), QAbstractItemModelTester::FailureReportingMode::Warning));
        }
    }
    // The testers are destroyed while the collecting handler is still installed; only then is the
    // previous handler restored.
    void TearDown() override
    {
        m_testers.clear();
        qInstallMessageHandler(s_otherMessages);
        s_modelFaults = nullptr;
    }
    // Uses at(), so an index past the column count throws rather than reading past the end.
    EditorColumnModel &model(int index) { return *m_models.at(std::size_t(index)); }

    QStringList m_faults;
    std::vector<std::unique_ptr<EditorColumnModel>> m_models;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
};

// The steps share one editor and run in order, each starting from the state the one before left.
TEST_F(EditorColumnModelTest, EveryOperationLeavesTheModelsSound)
{
    struct Step {
        const char *name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"open the file", [&] { open(); }},
        {"select a folder and one inside it",
         [&] {
             // F in column 0, then G in column 1, which fills columns 1 and 2.
             select({1, 1});
         }},
        {"insert below a selected row",
         [&] {
             col(2).selectRow(0);
             m_commands.insertItem(col(2), textItem(QStringLiteral("N")));
         }},
        {"rename through the model",
         [&] {
             const QModelIndex title = model(2).index(0, EditorColumnModel::TextColumn);
             EXPECT_TRUE(model(2).setData(title, QStringLiteral("G1'"), Qt::EditRole));
         }},
        {"drop onto a folder", [&] { col(2).insertRecord(textItem(QStringLiteral("X")), 2, DropOperation::On); }},
        {"drop above the first row", [&] { col(2).insertRecord(separator(), 0, DropOperation::Above); }},
        {"delete a row",
         [&] {
             col(1).selectRow(0);
             m_commands.deleteItem(col(1), true);
         }},
        {"undo the delete", [&] { m_undo.undo(); }},
        {"delete a folder's last rows",
         [&] {
             select({1, 1});
             // Capped at ten deletes, so the loop ends even if a delete leaves the row count
             // unchanged.
             for (int i = 0; i < 10 && col(2).rowCount() > 0; ++i) {
                 col(2).selectRow(0);
                 m_commands.deleteItem(col(2), true);
             }
         }},
        {"select a text row: the columns to the right empty", [&] { select({0}); }},
        {"duplicate", [&] { m_commands.dupItem(col(0)); }},
        {"cut and paste",
         [&] {
             col(0).selectRow(0);
             m_commands.cutItem(col(0));
             m_commands.pasteItem(col(0));
         }},
        {"another file with as many rows",
         [&] {
             // As many rows as column 0 shows, so the swap to another file changes contents
             // without changing the row count.
             QList<Record> rows;
             for (int i = 0; i < col(0).rowCount(); ++i)
                 rows << textItem(QString::number(i));
             writeMenu(QStringLiteral("org.example.Other"), rows);
             open(QStringLiteral("org.example.Other"));
         }},
        {"a file that cannot be read",
         [&] {
             // An unfinished plist that cannot be read. Opening it shows nothing, so the models
             // must empty in a way the testers accept.
             writeFile(menuPath(QStringLiteral("org.example.Broken")), "<plist><dict>");
             open(QStringLiteral("org.example.Broken"));
         }},
    };
    // SCOPED_TRACE names the step in any failure. The faults are cleared after each step, so each
    // one is blamed only on the step that raised it.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_TRUE(m_faults.isEmpty()) << m_faults.join(QLatin1Char('\n')).toStdString();
        m_faults.clear();
    }
}

}  // namespace
