-- V004: Reconcile products and serial_instances tables with DATA-FLOW.md Layer 3/4.
-- Adds github_issue_number (INTEGER) for GH Issue sync tracking.
-- NOTE: unit_refs_json and parent_ref are NOT added — GitHub Subissues handle parent/child linking.
ALTER TABLE products ADD COLUMN github_issue_number INTEGER;
ALTER TABLE serial_instances ADD COLUMN github_issue_number INTEGER;
