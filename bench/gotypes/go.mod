module prask.invalid/bench/gotypes

go 1.19
