#pragma once
// The editor's three columns side by side, for MainWindow::setEditorView.
#include <QWidget>

#include <array>
#include <memory>

class QSplitter;

namespace vorozo {

class EditorColumns;
class EditorDragDrop;
class EditorItemCommands;
class OBTableView;

inline constexpr int kEditorColumnMinimumWidth = 160;
inline constexpr int kEditorColumnInitialWidth = 280;

class EditorView : public QWidget {
    Q_OBJECT
public:
    EditorView(EditorColumns &chain, EditorItemCommands &commands, QWidget *parent = nullptr);
    ~EditorView() override;

    // TableView0 to TableView2, left to right.
    OBTableView *tableView(int index) const { return m_tables.at(std::size_t(index)); }
    QSplitter *splitter() const { return m_splitter; }

private:
    std::unique_ptr<EditorDragDrop> m_dragDrop;
    QSplitter *m_splitter;
    std::array<OBTableView *, 3> m_tables{};
};

}  // namespace vorozo
