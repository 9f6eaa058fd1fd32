/* The shared module's own translation unit: the exports come from the API layer's archive. */
