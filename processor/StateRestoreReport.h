#pragma once

/**
    What a processor tells its format wrapper about the last host state it was given. The wrapper
    answers the host's restore with it: a host told of success believes its session restored, while
    a processor that refused the bytes kept its old state.
*/
class StateRestoreReport
{
public:
    virtual ~StateRestoreReport() = default;

    /** True when the last setStateInformation took the state, false when it changed nothing. */
    virtual bool lastStateWasTaken() const noexcept = 0;
};
