#pragma once
// A design page: its paper and margins, its objects in z-order, and its stored page record. What a build
// makes of it (runtime bands and objects, where its output stands) is the build's (rpPageFormation.h).
#include "platform/graphics/Geometry.h"
#include "report/rpPrinter.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <iterator>
#include <memory>
#include <vector>

class TrpView;

// A page's views in z-order, owned by the list: they come in, go out and are freed only through its
// operations. Reading, by index or in order, hands out the views and never their ownership.
class TrpViewList {
    using Store = std::vector<std::unique_ptr<TrpView>>;

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TrpView*;
        using difference_type = std::ptrdiff_t;
        using pointer = TrpView* const*;
        using reference = TrpView*;
        const_iterator() = default;
        explicit const_iterator(Store::const_iterator at) : at_(at) {}
        TrpView* operator*() const { return at_->get(); }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }
        bool operator!=(const const_iterator& o) const { return at_ != o.at_; }

    private:
        Store::const_iterator at_;
    };

    TrpViewList();
    ~TrpViewList();
    // A moved list is left empty; the list moved onto frees what it held.
    TrpViewList(TrpViewList&& other) noexcept;
    TrpViewList& operator=(TrpViewList&& other) noexcept;

    int size() const { return int(views_.size()); }
    bool isEmpty() const { return views_.empty(); }
    TrpView* operator[](int i) const { return views_[size_t(i)].get(); }
    TrpView* first() const { return views_.front().get(); }
    TrpView* last() const { return views_.back().get(); }
    int indexOf(const TrpView* view) const;
    bool contains(const TrpView* view) const { return indexOf(view) >= 0; }
    // The views in order, as they stand now.
    QList<TrpView*> toList() const;
    const_iterator begin() const { return const_iterator(views_.cbegin()); }
    const_iterator end() const { return const_iterator(views_.cend()); }

    // Takes the view (never none) at index (0 to size()); gives it back to read.
    template <class T>
    T* insert(int index, std::unique_ptr<T> view)
    {
        T* added = view.get();
        insertView(index, std::move(view));
        return added;
    }
    template <class T>
    T* append(std::unique_ptr<T> view)
    {
        return insert(size(), std::move(view));
    }
    // Out of the list, to the caller.
    std::unique_ptr<TrpView> takeAt(int index);
    // Out of the list, freed.
    void removeAt(int index);
    // Within the list: the view at from ends up at to.
    void move(int from, int to);
    void clear();

private:
    void insertView(int index, std::unique_ptr<TrpView> view);
    Store views_;
};

class TrpPage {
public:
    // Fits the page to the printer at once (ChangePaper).
    TrpPage(int size, int width, int height, int orientation);
    virtual ~TrpPage();
    TrpPage(const TrpPage&) = delete;
    TrpPage& operator=(const TrpPage&) = delete;

    // Hands the paper to Prn and takes back what it chose, with its geometry.
    void ChangePaper(int size, int width, int height, int orientation);
    int TopMargin() const;
    int LeftMargin() const;
    int RightMargin() const;
    // One column's width: the room between the margins shared by ColCount columns (0 counts as 1).
    int ColumnWidth() const;
    int BottomMargin() const;

    int Count() const { return Objects.size(); }
    void Clear();
    void Delete(int index);
    int FindObjectByID(int id) const;
    // Names compared ignoring case.
    TrpView* FindObject(const QString& name) const;

    // The page record of the template stream (the 6 extra bytes of versions 21 and 22 are skipped).
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;

    qint32 pgSize = 9;
    qint32 pgWidth = 0;
    qint32 pgHeight = 0;
    gfx::TRect pgMargins;
    quint8 pgOr = 0;
    bool PrintToPrevPage = false;
    bool UseMargins = true;
    qint32 ColCount = 1;
    qint32 ColWidth = 0;
    qint32 ColGap = 0;
    TrpPrnInfo PrnInfo;

    TrpViewList Objects;
};
