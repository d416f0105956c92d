#include "app/services_intake.h"

#include "library/data_folder_check.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcIntake, "vorozo.intake")

ServicesIntake::ServicesIntake(MenuFileStore &store, std::function<FrontAppState()> front, IntakeEditor *editor)
    : m_store(store), m_front(std::move(front)), m_editor(editor)
{
}

IntakeResult ServicesIntake::serviceAddToCommon(const std::optional<QString> &text, const QString &requestId)
{
    return addText(text, kCommonName, requestId);
}

IntakeResult ServicesIntake::serviceAddToThisApp(const std::optional<QString> &text, const QString &requestId)
{
    const QString front = m_front ? m_front().frontBundleId : QString();
    if (front.isEmpty())
        return refuse(QStringLiteral("no application in front is known"));
    return addText(text, front, requestId);
}

IntakeResult ServicesIntake::refuse(const QString &why) const
{
    qCInfo(lcIntake).noquote() << "nothing added:" << why;
    return IntakeResult::refusal(why);
}

IntakeResult ServicesIntake::addText(const std::optional<QString> &text, const QString &bundleId,
                                     const QString &requestId)
{
    if (const DataFolderCheck folder = checkDataFolder(m_store.dataFolderPath());
        folder.state != DataFolderCheck::Usable)
        return refuse(folder.problem);
    if (m_editor && !m_editor->dataFolderExists())
        return refuse(QStringLiteral("the data folder %1 does not exist").arg(m_store.dataFolderPath()));
    if (m_editor && m_editor->popoverIsShown())
        return refuse(QStringLiteral("an item is being edited in Vorozo; close its editor and try again"));
    if (!text)
        return refuse(QStringLiteral("there is no plain text to add"));
    if (text->isEmpty())
        return refuse(QStringLiteral("the text is empty"));
    if (bundleId.isEmpty())
        return refuse(QStringLiteral("no menu file is named"));

    Record record;
    record.set(kKeyType, qlonglong(kTypeText));
    record.set(kKeyTitle, *text);

    // Held from the read to the save, so that a record another writer adds
    // in between is not lost, and let go before the editor is shown.
    std::optional<MenuFolderLock> lock;
    lock.emplace(m_store.dataFolderPath());
    if (!lock->held())
        return refuse(lock->error());
    IntakeResult result;
    std::optional<Record> root = m_store.loadMenuFile(bundleId);
    QString saveAs = bundleId;
    if (!root) {
        // A file that is there but unreadable is left as it is: a new root
        // written over it would lose whatever it holds.
        if (QFileInfo::exists(m_store.menuFilePath(bundleId)))
            return refuse(QStringLiteral("cannot read %1").arg(m_store.lastError()));
        // A missing target: the text goes to the application in front.
        const FrontAppState front = m_front ? m_front() : FrontAppState{};
        if (front.frontBundleId.isEmpty())
            return refuse(QStringLiteral("there is no menu file '%1' in %2, and no application in front to add to")
                              .arg(bundleId, m_store.dataFolderPath()));
        saveAs = front.frontBundleId;
        if (const QString problem = menuNameProblem(saveAs); !problem.isEmpty())
            return refuse(problem);
        if (QFileInfo::exists(m_store.menuFilePath(saveAs))) {
            // Its existing file takes the record at its end rather than
            // being replaced by a root that holds the record alone.
            root = m_store.loadMenuFile(saveAs);
            if (!root)
                return refuse(QStringLiteral("cannot read %1").arg(m_store.lastError()));
        } else {
            root = makeAppRootRecord(front.frontName, front.frontAppPath, front.frontBundleId);
            result.newFile = true;
        }
    }

    if (root->has(kKeyMenuItems) && root->value(kKeyMenuItems).typeId() != QMetaType::QVariantList)
        return refuse(QStringLiteral("the top level of %1 is not a list").arg(saveAs));
    QVariantList requestIds = root->value(kKeyAddRequestIds).toList();
    if (!requestId.isEmpty() && requestIds.contains(QVariant(requestId))) {
        result.ok = true;
        result.alreadyStored = true;
        result.savedTo = saveAs;
        result.message = QStringLiteral("the text was added to %1 already; it was not added again").arg(saveAs);
        qCInfo(lcIntake).noquote() << result.message;
        return result;
    }
    QVariantList items = root->value(kKeyMenuItems).toList();
    items.append(record.toVariant());
    const int count = int(items.size());
    root->set(kKeyMenuItems, items);
    if (!requestId.isEmpty()) {
        requestIds.append(requestId);
        while (requestIds.size() > kAddRequestIdsKept)
            requestIds.removeFirst();
        root->set(kKeyAddRequestIds, requestIds);
    }
    // The store writes a root to the file its bundle id names: the file it came from.
    root->set(kKeyBundleId, saveAs);
    if (!m_store.plistSaveRootDic(root))
        return refuse(QStringLiteral("cannot save %1: %2").arg(saveAs, m_store.lastError()));
    lock.reset();

    result.ok = true;
    result.savedTo = saveAs;
    result.shownTarget = bundleId;
    result.selectedRow = count - 1;
    // Numbered from 0, as `vorozo list` and `vorozo export` number the items.
    result.message = QStringLiteral("added to %1 as item %2").arg(saveAs).arg(count - 1);
    if (result.newFile)
        result.message += QStringLiteral(" (a new menu file)");
    if (saveAs != bundleId)
        result.message.prepend(QStringLiteral("there is no menu file '%1': ").arg(bundleId));
    qCInfo(lcIntake).noquote() << result.message;

    if (!m_editor)
        return result;
    if (result.newFile) {
        m_editor->rebuildSelector();
        m_editor->pointEditorAt(saveAs, true);
    }
    m_editor->pointEditorAt(bundleId, true);
    m_editor->selectTopRow(result.selectedRow);
    return result;
}

}  // namespace vorozo
