#pragma once
// The intrinsics the parser resolves by name (Length, Inc, Copy, Format, ...).

#include "format/format.h"
#include "pascal/node.h"

namespace dln::pascal {

struct IntrinsicExpr : Expr {
    DLN_NODE("intrinsic")
    Intrinsic what;
    std::vector<Expr*> args;
    Kind kind = Kind::Integer; // Inc/Dec/Succ/Pred wrap to it
    std::int64_t extra = 0;    // Low of a static array, ordinal bounds
    std::vector<FormatArg::Kind> fmt_kinds;
    std::string detail() const override;
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    std::int64_t eval_int(Frame& f) override;
    double eval_real(Frame& f) override;
};

struct IntrinsicStmt : Stmt {
    DLN_NODE("intrinsic")
    IntrinsicExpr* call;
    explicit IntrinsicStmt(IntrinsicExpr* c) : call(c) {}
    DLN_KIDS(call)
    Flow exec(Frame& f) override;
};

} // namespace dln::pascal
