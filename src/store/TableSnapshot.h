#pragma once

#include "TClientDataSet.h"

#include <functional>
#include <memory>

// Where a piece of work runs: a runner runs it and returns once it is done, raising what it
// raised (WorkOffThread::run puts it on a thread of its own while the event loop goes on). Work
// given a runner touches nothing the caller's thread may use meanwhile: its own objects, files,
// snapshots.
using WorkRunner = std::function<void(const std::function<void()> &work)>;
// Runs work through run, or here without one.
inline void runWith(const WorkRunner &run, const std::function<void()> &work)
{
    if (run)
        run(work);
    else
        work();
}

// A table's rows as they stand when taken (TClientDataSet::CopyRowsOf), in an empty table of the
// same definitions that nothing is bound to: read on another thread while the table goes on.
// Taken on the table's thread; freed where the work ran, or on any thread once it has ended. A text
// the table replaced meanwhile is the snapshot's alone then: overwritten as the snapshot goes.
class TableSnapshot
{
public:
    TableSnapshot() = default;
    TableSnapshot(std::unique_ptr<TClientDataSet> empty, const TClientDataSet &source)
        : m_rows(std::move(empty))
    {
        m_rows->CopyRowsOf(source);
    }
    ~TableSnapshot() { reset(); }
    TableSnapshot(TableSnapshot &&) noexcept = default;
    TableSnapshot &operator=(TableSnapshot &&other) noexcept
    {
        reset();
        m_rows = std::move(other.m_rows);
        return *this;
    }

    explicit operator bool() const { return m_rows != nullptr; }
    TClientDataSet *get() const { return m_rows.get(); }
    TClientDataSet *operator->() const { return m_rows.get(); }
    TClientDataSet &operator*() const { return *m_rows; }

    void reset()
    {
        if (m_rows)
            m_rows->Wipe();
        m_rows.reset();
    }

private:
    std::unique_ptr<TClientDataSet> m_rows;
};
