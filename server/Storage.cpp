#include "server/Storage.h"

#include "server/PgStorage.h"
#include "server/ScoreDb.h"

namespace scores {

std::unique_ptr<Storage> openStorage(const std::string& where, StorageLimits limits) {
    if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
        return std::make_unique<PgStorage>(where, limits);
    }
    return std::make_unique<ScoreDb>(where, limits);
}

} // namespace scores
