-- Rename "Created" state to "Available" per D-01 (Phase 19)
UPDATE serial_instances SET state = 'Available' WHERE state = 'Created';
