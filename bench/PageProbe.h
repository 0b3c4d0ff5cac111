#pragma once
// The database's page counters (every attachment of the process), read from the engine's database information through
// the temp database's own connection: pages fetched, changed, read and written count the same however busy the
// machine is, while every page a commit writes is a synchronous write that takes most of a write's time on a disk.
// They are not read from the monitoring tables: such a read builds a snapshot of every attachment, the plans of their
// prepared statements included, and changes and writes pages of its own doing so (a dozen writes a read in the trading
// run), some of them in the other attachments, where they cannot be told from the program's. The reads' own time,
// statements and transactions are kept apart, to be taken off what they were read around.

#include "TempDatabase.h"
#include "database/fb/Counters.h"
#include "database/fb/Database.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace benchpages {

struct Pages
{
    std::uint64_t fetches = 0;
    std::uint64_t marks = 0; // pages changed
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t probeReads = 0; // the probe's reads up to this one, itself included
};

// What the probe's own reads cost.
struct ProbeCost
{
    std::chrono::nanoseconds wall{0};
    std::uint64_t statements = 0;
    std::uint64_t transactions = 0;
    std::chrono::nanoseconds database{0};
    std::chrono::nanoseconds transactionTime{0};
};

class PageProbe
{
public:
    explicit PageProbe(testsupport::TempDatabase& database) : m_database(database) {}

    Pages read()
    {
        const fb::Counters before = fb::counters();
        const auto start = std::chrono::steady_clock::now();
        const fb::Database::PageCounters counters = m_database.admin().pageCounters();
        m_cost.wall += std::chrono::steady_clock::now() - start;
        const fb::Counters after = fb::counters();
        m_cost.statements += after.statements - before.statements;
        m_cost.transactions += after.transactions - before.transactions;
        m_cost.database += after.databaseTime - before.databaseTime;
        m_cost.transactionTime += after.transactionTime - before.transactionTime;
        Pages pages{std::uint64_t(counters.fetches), std::uint64_t(counters.marks), std::uint64_t(counters.reads),
                    std::uint64_t(counters.writes), 0};
        pages.probeReads = ++m_reads;
        return pages;
    }

    // What the reads cost since the last take.
    ProbeCost take() { return std::exchange(m_cost, {}); }

    // The pages a read itself adds to those counted between two reads, found over a few reads back to back: taken
    // off every count.
    void calibrate()
    {
        constexpr int Tries = 5;
        Pages before = read();
        Pages total;
        for (int i = 0; i < Tries; ++i) {
            const Pages after = read();
            addPages(total, before, after);
            before = after;
        }
        m_own = {total.fetches / Tries, total.marks / Tries, total.reads / Tries, total.writes / Tries, 0};
    }

    // The pages between `before` and `after` less the own of the reads after `before` up to `after`.
    Pages between(const Pages& before, const Pages& after) const
    {
        const std::uint64_t reads = after.probeReads - before.probeReads;
        const auto net = [reads](std::uint64_t from, std::uint64_t to, std::uint64_t own) {
            return to - from > own * reads ? to - from - own * reads : 0;
        };
        return {net(before.fetches, after.fetches, m_own.fetches), net(before.marks, after.marks, m_own.marks),
                net(before.reads, after.reads, m_own.reads), net(before.writes, after.writes, m_own.writes)};
    }

    static void addPages(Pages& into, const Pages& before, const Pages& after)
    {
        into.fetches += after.fetches - before.fetches;
        into.marks += after.marks - before.marks;
        into.reads += after.reads - before.reads;
        into.writes += after.writes - before.writes;
    }

private:
    testsupport::TempDatabase& m_database;
    ProbeCost m_cost;
    Pages m_own;
    std::uint64_t m_reads = 0;
};

} // namespace benchpages
