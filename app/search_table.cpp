/*
 * Keeps the latest search's rows in one vector behind one mutex; each call locks for its whole
 * body, and readers always get a copy.
 */
#include "app/search_table.h"

#include <mutex>

namespace zorvane {
namespace {

std::mutex tableMutex;
std::vector<SellerRow> tableRows;  // under tableMutex

}  // namespace

void ClearSearchTable() {
  const std::lock_guard lock(tableMutex);
  tableRows.clear();
}

void AddToSearchTable(SellerRow row) {
  const std::lock_guard lock(tableMutex);
  tableRows.push_back(std::move(row));
}

std::vector<SellerRow> SearchTableRows() {
  const std::lock_guard lock(tableMutex);
  return tableRows;
}

}  // namespace zorvane
