/*
 * Reads one field, or a sum over many rows, so that a failed read stays distinct from Null and
 * from zero; both readers hand out a result only after their accessor frames have succeeded.
 */
#include "positions/shorts/ShortReads.h"

#include "database/fb/Query.h"
#include "services/Numbers.h"

namespace shortreads {

bool readField(const accessor::Definition& def, accessor::Params params, std::optional<QString>& value)
{
    // Filled apart from `value`, which a failed frame must not touch.
    std::optional<QString> read;
    if (!accessor::runFrame(def, params, {}, [&](fb::Query& q) {
            if (!q.isNull(0))
                read = q.asString(0);
        }))
        return false;
    value = std::move(read);
    return true;
}

std::optional<double> readSum(const accessor::Definition& count, const accessor::Definition& select,
                              accessor::Params params, const std::function<void()>& eachRow)
{
    int n = 0;
    if (!accessor::runFrame(count, params, {}, [&](fb::Query& q) { n = q.asInteger(0); }))
        return std::nullopt;
    double sum = 0;
    if (n <= 0)
        return sum;
    if (!accessor::runFrame(select, params, {}, [&](fb::Query& q) {
            // Rows added since the count are left out, and eof ends the loop early when some have
            // gone.
            for (int i = 0; i < n && !q.eof(); ++i) {
                if (eachRow)
                    eachRow();
                if (!q.isNull(0))
                    sum += numbers::parse(q.asString(0));
                q.next();
            }
        }))
        return std::nullopt;
    return sum;
}

double amount(const QString& text)
{
    return text.isEmpty() ? 0.0 : numbers::parse(text);
}

} // namespace shortreads
