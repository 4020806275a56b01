#pragma once

namespace ovhl7 {

class Connection;

// One unit of work on a connection: begun by the constructor, rolled back by
// the destructor unless committed. Nested objects on the same connection
// join the outermost one, which alone begins and commits, so a procedure
// called from within another's work becomes part of it.
class Transaction
{
  public:
    explicit Transaction(Connection& connection); // throws OvError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // throws OvError; the work is then rolled back
    void rollback() noexcept;

    bool isOutermost() const { return outermost_; }

  private:
    void finish();

    Connection& connection_;
    bool outermost_;
    bool finished_ = false;
};

} // namespace ovhl7
